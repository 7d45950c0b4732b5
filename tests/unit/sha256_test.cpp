// SHA-256 against the standard vectors and against sha256sum over lengths
// around the padding's edges (55/56 bytes: one or two final blocks); the
// tests' own MD5 of pictures against md5sum the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "tests/support/md5.h"
#include "tests/support/update_test_support.h"
#include "updater/sha256.h"

namespace tests::sha256_test {

namespace {

TEST(Sha256, StandardVectors) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) EXPECT_EQ(digest_of(c.message), c.digest) << c.message.size() << " bytes";
}

// Each length's first bytes of a fixed pseudo-random run, digested here and by
// TOOL, whose line begins with the digest and a blank.
void expect_as_tool_says(const char* tool, std::string (*digest)(const std::string&), std::initializer_list<size_t> lengths) {
  TestFolder folder(tool);
  ASSERT_FALSE(folder.path().empty());
  std::string bytes;
  uint32_t x = 12345;
  for (size_t k = 0; k < std::max(lengths); k++) {
    x = x * 1103515245u + 12345u;
    bytes.push_back(static_cast<char>(x >> 16));
  }
  for (size_t n : lengths) {
    std::string part = bytes.substr(0, n);
    ASSERT_TRUE(write_whole_file(folder.at("data"), part));
    std::string out;
    ASSERT_EQ(run_tool({tool, "data"}, folder.path(), &out), 0);
    EXPECT_EQ(digest(part), out.substr(0, out.find(' '))) << n << " bytes";
  }
}

TEST(Sha256, AgreesWithSha256sumAtEveryPaddingEdge) {
  expect_as_tool_says("sha256sum", digest_of, {1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 300});
}

TEST(Md5, AgreesWithMd5sumAtEveryPaddingEdge) {
  EXPECT_EQ(md5_hex(nullptr, 0), "d41d8cd98f00b204e9800998ecf8427e");
  expect_as_tool_says("md5sum", [](const std::string& s) { return md5_hex(s.data(), s.size()); },
                      {1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 300, 199999, 200000});
}

}  // namespace

}  // namespace tests::sha256_test
