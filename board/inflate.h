// Raw DEFLATE decoder (RFC 1951: stored, fixed-Huffman and dynamic-Huffman
// blocks, no zlib or gzip wrapper), in one call, with the whole input in memory
// and the output into a buffer of fixed capacity. The ROM-set loader inflates
// zip members with it and the updater's unpacker zip members and gzip bodies.
// Reentrant: the fixed Huffman tables are compile-time constants and every
// other piece of state lives in the call.
#pragma once
#include <cstddef>
#include <cstdint>

// Decodes `src_len` bytes at `src` into `dst` (at most `dst_cap` bytes) and
// returns the number of bytes written, or -1 for a malformed or truncated
// stream or one whose output would not fit (never cut short). Never reads past
// the input nor writes past the capacity; input after the final block never
// changes the result. On -1 the buffer's contents mean nothing.
int inflate_raw(const uint8_t* src, size_t src_len, uint8_t* dst, size_t dst_cap);
