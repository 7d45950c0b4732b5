// MD5 (RFC 1321) for tests that compare with hashes made by outside tools
// (ffmpeg's framemd5). Not for anything that needs a secure hash.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The digest of n bytes as 32 lower-case hexadecimal digits.
std::string md5_hex(const void* data, size_t n);
