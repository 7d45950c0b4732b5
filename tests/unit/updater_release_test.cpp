// Reading the release description: the minimal string reader, the package
// and digest of this system, the version comparison and the status it gives.
#include <gtest/gtest.h>

#include <string>

#include "updater/updater.h"

namespace {

const std::string DIGEST = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef";

// A release in the service's layout: each asset's digest comes before its URL.
std::string release(const std::string& tag, const std::string& assets) {
  return "{\n  \"url\": \"https://example/1\",\n  \"tag_name\": \"" + tag + "\",\n  \"name\": \"Release\",\n"
         "  \"assets\": [" + assets + "]\n}\n";
}

std::string asset(const std::string& name, const std::string& digest) {
  return "{\"name\": \"" + name + "\", \"digest\": " + (digest.empty() ? "null" : "\"" + digest + "\"") +
         ", \"browser_download_url\": \"https:\\/\\/example\\/dl\\/" + name + "\"},";
}

void parse(const std::string& text, const char* current = "0.1.1") {
  updater.status.store(UPDATER_CHECKING);
  std::snprintf(updater.current_version, sizeof updater.current_version, "%s", current);
  std::snprintf(updater.asset_suffix, sizeof updater.asset_suffix, "%s", "-win64.zip");
  updater.message[0] = 0;
  updater_parse_release(text.c_str());
}

TEST(UpdaterJson, StringReader) {
  struct Case {
    const char* text;
    const char* key;
    size_t size;
    const char* value;  // NULL: missing
  };
  const Case cases[] = {
      {"{\"a\": \"xyz\"}", "a", 32, "xyz"},
      {"{\"a\"\n\t\r: :\"xyz\"}", "a", 32, "xyz"},
      {"{\"a\": \"x\\\"y\\/z\\n\"}", "a", 32, "x\"y/zn"},  // escapes taken as they stand
      {"{\"a\": 12}", "a", 32, nullptr},
      {"{\"b\": \"xyz\"}", "a", 32, nullptr},
      {"{\"a\": \"xyz", "a", 32, nullptr},             // the text ends inside the value
      {"{\"a\": \"abcd\"}", "a", 5, "abcd"},            // exactly fits
      {"{\"a\": \"abcde\"}", "a", 5, nullptr},          // one too many
      {"{\"a\": \"x\\", "a", 32, nullptr},
      {"{\"ab\": \"1\", \"a\": \"2\"}", "a", 32, "2"},  // the key in its quotes only
  };
  for (const Case& c : cases) {
    char out[64];
    const char* after = updater_json_string(c.text, c.key, out, c.size);
    if (!c.value) {
      EXPECT_EQ(after, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(after, nullptr) << c.text;
    EXPECT_STREQ(out, c.value);
    EXPECT_EQ(after[-1], '"');
  }
}

TEST(UpdaterRelease, VersionsDecideTheStatus) {
  struct Case {
    const char* tag;
    const char* current;
    UpdaterStatus status;
  };
  const Case cases[] = {
      {"v0.2.0", "0.1.1", UPDATER_AVAILABLE},  {"V0.1.2", "0.1.1", UPDATER_AVAILABLE},
      {"1.0.0", "v0.9.9", UPDATER_AVAILABLE},  {"0.1.10", "0.1.9", UPDATER_AVAILABLE},
      {"v0.1.1", "0.1.1", UPDATER_CURRENT},    {"v0.1.0", "0.1.1", UPDATER_CURRENT},
      {"v0.0.9", "0.1.1", UPDATER_CURRENT},    {"nightly", "0.1.1", UPDATER_CURRENT},
      {"v0.2", "0.1.1", UPDATER_CURRENT},      {"v.2.0.0", "0.1.1", UPDATER_CURRENT},
      {"v0.2.0", "dev", UPDATER_CURRENT},      {"v99999999999.0.0", "0.1.1", UPDATER_CURRENT},
      {"v0.2.0-rc1", "0.1.1", UPDATER_AVAILABLE},
  };
  for (const Case& c : cases) {
    parse(release(c.tag, asset("vf-win64.zip", "sha256:" + DIGEST)), c.current);
    EXPECT_EQ(updater_status(), c.status) << c.tag << " against " << c.current;
  }
  parse(release("v0.2.0", asset("vf-win64.zip", "sha256:" + DIGEST)));
  EXPECT_STREQ(updater.latest_version, "0.2.0");
  EXPECT_STREQ(updater.asset_url, "https://example/dl/vf-win64.zip");
  EXPECT_TRUE(updater_offered());
}

TEST(UpdaterRelease, ThePackageAndDigestOfThisSystem) {
  // The digests of other assets, before and after, are not taken.
  parse(release("v0.2.0", asset("vf-mac.zip", "sha256:" + std::string(64, 'e')) +
                              asset("vf-win64.zip", "sha256:" + DIGEST) +
                              asset("vf-win64.zip.sig", "sha256:" + std::string(64, 'f'))));
  EXPECT_EQ(updater_status(), UPDATER_AVAILABLE);
  EXPECT_STREQ(updater.asset_url, "https://example/dl/vf-win64.zip");
  std::string lower = DIGEST;
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  EXPECT_EQ(updater.expected_sha256, lower);

  // Digests of 63 and 65 digits, another algorithm or none are not taken; the package still is.
  for (std::string digest : {"sha256:" + DIGEST.substr(1), "sha256:" + DIGEST + "0", "sha512:" + DIGEST,
                             std::string()}) {
    parse(release("v0.2.0", asset("vf-win64.zip", digest)));
    EXPECT_EQ(updater_status(), UPDATER_AVAILABLE) << digest;
    EXPECT_STREQ(updater.expected_sha256, "") << digest;
  }
}

TEST(UpdaterRelease, NewerWithoutAPackageForThisSystem) {
  parse(release("v0.3.0", asset("vf-linux.tar.gz", "") + asset("vf-win64.zip.txt", "")));
  EXPECT_EQ(updater_status(), UPDATER_FAILED);
  EXPECT_STREQ(updater_message(), "the newest release has no package for this system");
  EXPECT_STREQ(updater_latest_version(), "0.3.0");
  EXPECT_TRUE(updater_offered());  // the menu offers it; its YES can only fail again
  EXPECT_STREQ(updater.asset_url, "");
}

TEST(UpdaterRelease, ATagOf32CharactersOrNoneIsMissing) {
  for (std::string text : {release(std::string(32, '1'), ""), std::string("{\"name\": \"x\"}"),
                           std::string("{\"tag_name\": 3}")}) {
    updater.latest_version[0] = 0;
    parse(text);
    EXPECT_EQ(updater_status(), UPDATER_FAILED);
    EXPECT_STREQ(updater_message(), "the newest release has no version");
    EXPECT_FALSE(updater_offered());  // a look-up that failed before the version stays silent
  }
  parse(release(std::string(31, '1'), ""));
  EXPECT_EQ(updater_status(), UPDATER_CURRENT);
}

TEST(UpdaterRelease, RepositoryMustBeOwnerAndName) {
  struct Case {
    const char* repo;
    int valid;
  };
  const Case cases[] = {
      {"owner/name", 1}, {"Own-er_1/na.me", 1}, {"owner", 0},        {"/name", 0},   {"owner/", 0},
      {"a/b/c", 0},      {"../name", 0},        {"owner/..", 0},     {"own er/x", 0}, {"o/x?y=1", 0},
      {"o/x#y", 0},      {"o%2e/x", 0},         {"..x/y", 1},         {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(updater_repo_valid(c.repo), c.valid) << c.repo;
  // No request leaves with a repository that could change its path.
  updater.status.store(UPDATER_IDLE);
  updater_start_check("/tmp/", "../../x", "-win64.zip", "0.1.1");
  EXPECT_EQ(updater_status(), UPDATER_FAILED);
  EXPECT_FALSE(updater_offered());
}

TEST(UpdaterRelease, DownloadStartsOnlyWhenOffered) {
  // From CURRENT or FAILED without a package nothing starts (no thread, no status change).
  updater.status.store(UPDATER_CURRENT);
  updater_start_download();
  EXPECT_EQ(updater_status(), UPDATER_CURRENT);
  updater.asset_url[0] = 0;
  updater.status.store(UPDATER_FAILED);
  updater_start_download();
  EXPECT_EQ(updater_status(), UPDATER_FAILED);
}

}  // namespace
