// SHA-256 (FIPS 180-4): the digest that a release publishes for its package,
// computed over a whole block of memory. Reentrant; no allocation.
#pragma once
#include <cstddef>
#include <cstdint>

// Runs the compression function over one 64-byte block.
void sha256_block(uint32_t state[8], const uint8_t block[64]);
// The digest of size bytes as 64 lower-case hexadecimal digits and a NUL.
void sha256_hex(const uint8_t* data, size_t size, char out[65]);
