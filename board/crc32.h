// CRC-32 of zip and gzip (CRC-32/ISO-HDLC: reflected polynomial 0xEDB88320,
// initial value all ones, final complement), by the byte-wise table method.
// Every ROM file is identified by it. The table is a compile-time constant, so
// any thread may call this at any time.
#pragma once
#include <cstddef>
#include <cstdint>

// The CRC-32 of `length` bytes at `data` (0 for no bytes).
uint32_t crc32_compute(const uint8_t* data, size_t length);
// Continues a CRC: crc32_update(crc32_compute(a), b) is the CRC-32 of a followed by b.
uint32_t crc32_update(uint32_t crc, const uint8_t* data, size_t length);
