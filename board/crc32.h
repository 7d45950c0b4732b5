// CRC-32 of zip and gzip (CRC-32/ISO-HDLC: reflected polynomial 0xEDB88320,
// initial value all ones, final complement), by the table method eight bytes
// at a time. Every ROM file is identified by it. The tables are compile-time
// constants, so any thread may call this at any time.
#pragma once
#include <cstddef>
#include <cstdint>

// The CRC-32 of `length` bytes at `data` (0 for no bytes).
uint32_t crc32_compute(const uint8_t* data, size_t length);
// Continues a CRC: crc32_update(crc32_compute(a), b) is the CRC-32 of a followed by b.
uint32_t crc32_update(uint32_t crc, const uint8_t* data, size_t length);
