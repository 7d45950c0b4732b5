// Reading the release description as JSON: the package and digest of this
// system in any key order, escapes, nesting and bodies that are no release;
// the version comparison and the status it gives.
#include <gtest/gtest.h>

#include <string>

#include "updater/updater.h"

namespace tests::updater_release_test {

namespace {

// Sixty-four hex digits in mixed case, so a test that expects lower(DIGEST) also shows that the
// digest is kept in lower case. The escape case below relies on the first digit being 0.
const std::string DIGEST = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef";

// A release in the service's layout: each asset's digest comes before its URL.
// The assets are asset() texts one after the other (each ends in a comma, the last one's dropped).
std::string release(const std::string& tag, const std::string& assets) {
  // The tag and the assets go in as they stand, so a quote or backslash in a tag would break the
  // JSON. With no assets the list comes out as [].
  return "{\n  \"url\": \"https://example/1\",\n  \"tag_name\": \"" + tag + "\",\n  \"name\": \"Release\",\n"
         "  \"assets\": [" + assets.substr(0, assets.empty() ? 0 : assets.size() - 1) + "]\n}\n";
}

std::string asset(const std::string& name, const std::string& digest) {
  return "{\"name\": \"" + name + "\", \"digest\": " + (digest.empty() ? "null" : "\"" + digest + "\"") +
         ", \"browser_download_url\": \"https:\\/\\/example\\/dl\\/" + name + "\"},";
}

// Puts the shared updater into the state of a running check, then parses at once on this thread.
// It leaves asset_url and expected_sha256 as they were, so a test that reads them after a failure
// must clear them first or count on the parsing to do so.
void parse(const std::string& text, const char* current = "0.1.1") {
  updater.status.store(UPDATER_CHECKING);
  std::snprintf(updater.current_version, sizeof updater.current_version, "%s", current);
  // The suffix is fixed here, so the tests expect the same package on whatever system they run.
  std::snprintf(updater.asset_suffix, sizeof updater.asset_suffix, "%s", "-win64.zip");
  updater.message[0] = 0;
  updater.latest_version[0] = 0;
  // The length goes along with the text, so a body with a NUL inside arrives whole.
  updater_parse_release(text.data(), text.size());
}

std::string lower(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A release nested depth arrays deep beside its tag and assets.
std::string nested(int depth) {
  // The object around the arrays is one more level: nested(30) has 31 containers open at its
  // deepest point. The arrays are closed properly, so the text is valid JSON at any depth and only
  // its depth or length can have it refused.
  return "{\"tag_name\": \"v0.2.0\", \"deep\": " + std::string(depth, '[') + std::string(depth, ']') +
         ", \"assets\": [{\"digest\": \"sha256:" + DIGEST + "\", \"browser_download_url\": \"https://x/vf-win64.zip\"}]}";
}

// A valid release padded with blanks to size bytes.
std::string padded(size_t size) {
  const std::string text = "{\"tag_name\": \"v0.2.0\", \"assets\": [{\"digest\": \"sha256:" + DIGEST +
         "\", \"browser_download_url\": \"https://x/vf-win64.zip\"}]}";
  // size must be at least the length of the text, or the subtraction wraps round and the string
  // cannot be made. Blanks after a JSON value are allowed, so the padding changes nothing but the
  // length.
  return text + std::string(size - text.size(), ' ');
}

// Whatever the key order, the nesting or the escapes, the package is the
// asset's own URL ending in this system's suffix and the digest that same
// asset's; what is not a release (malformed, too large, too deep) fails as
// the look-up does.
TEST(UpdaterRelease, TheDescriptionIsReadAsJson) {
  const std::string url = "https://example/dl/vf-win64.zip";
  // This and the next two are bare members without braces, so the cases can join them in any order
  // and at any level.
  const std::string digest = "\"digest\": \"sha256:" + DIGEST + "\"";
  const std::string link = "\"browser_download_url\": \"" + url + "\"";
  const std::string tag = "\"tag_name\": \"v0.2.0\"";
  // An object that would pass for an asset: its URLs end in the right suffix and its digest has 64
  // hex digits. Only its place in the nesting tells it from a real one.
  const std::string hostile = "{\"name\": \"evil-win64.zip\", \"url\": \"https://evil/u-win64.zip\", "
                              "\"browser_download_url\": \"https://evil/b-win64.zip\", \"digest\": \"sha256:" +
                              std::string(64, 'e') + "\"}";
  // The messages are compared whole, so a change to their wording in the updater must be made here
  // too.
  const char* const LOOKED_UP = "the newest release could not be looked up";
  const char* const UNCHECKED = "the newest release cannot be checked (it publishes no SHA-256 for its package)";
  const char* const NO_PACKAGE = "the newest release has no package for this system";
  // An empty url in a failed case means that neither the URL nor the digest is compared, only
  // status, message and offer.
  struct Case {
    const char* what;
    std::string text;
    UpdaterStatus status;
    std::string url;     // the package taken
    bool digest;         // DIGEST taken with it
    const char* message;
  };
  const Case cases[] = {
      {"the service's order", "{" + tag + ", \"assets\": [{" + digest + ", " + link + "}]}", UPDATER_AVAILABLE, url,
       true, ""},
      {"the URL before the digest", "{" + tag + ", \"assets\": [{" + link + ", " + digest + "}]}", UPDATER_AVAILABLE,
       url, true, ""},
      {"the assets before the tag", "{\"assets\": [{" + link + ", " + digest + "}], " + tag + "}", UPDATER_AVAILABLE,
       url, true, ""},
      {"an uploader with the same keys, first",
       "{" + tag + ", \"assets\": [{\"uploader\": " + hostile + ", " + link + ", " + digest + "}]}", UPDATER_AVAILABLE,
       url, true, ""},
      {"an uploader with the same keys, last",
       "{" + tag + ", \"assets\": [{" + digest + ", " + link + ", \"uploader\": " + hostile + "}]}", UPDATER_AVAILABLE,
       url, true, ""},
      {"the digest only in the uploader", "{" + tag + ", \"assets\": [{" + link + ", \"uploader\": " + hostile + "}]}",
       UPDATER_FAILED, url, false, UNCHECKED},
      {"the release's own author with the keys", "{\"author\": " + hostile + ", " + tag + ", \"assets\": [{" + link +
                                                     ", " + digest + "}]}",
       UPDATER_AVAILABLE, url, true, ""},
      {"another asset's digest only", "{" + tag + ", \"assets\": [{\"browser_download_url\": \"https://x/vf-mac.zip\", " +
                                          digest + "}, {" + link + "}]}",
       UPDATER_FAILED, url, false, UNCHECKED},
      {"the keys only nested", "{" + tag + ", \"assets\": [{\"uploader\": " + hostile + "}], \"author\": " + hostile + "}",
       UPDATER_FAILED, "", false, NO_PACKAGE},
      {"assets that are no list", "{" + tag + ", \"assets\": {" + link + ", " + digest + "}}", UPDATER_FAILED, "", false,
       NO_PACKAGE},
      {"escapes", "{\"tag_name\": \"v0\\u002e2.0\", \"assets\": [{\"digest\": \"sha256:\\u0030" + DIGEST.substr(1) +
                      "\", \"browser_download_url\": \"https:\\/\\/example\\/dl\\/vf\\u002Dwin64.zip\"}]}",
       UPDATER_AVAILABLE, url, true, ""},
      {"a non-ASCII escape", "{" + tag + ", \"assets\": [{" + digest +
                                 ", \"browser_download_url\": \"https://example/dl/\\u00e9\\ud83d\\ude00vf-win64.zip\"}]}",
       UPDATER_AVAILABLE, "https://example/dl/\xC3\xA9\xF0\x9F\x98\x80vf-win64.zip", true, ""},
      {"a NUL escaped in the URL", "{" + tag + ", \"assets\": [{" + digest +
                                       ", \"browser_download_url\": \"https://evil\\u0000/vf-win64.zip\"}]}",
       UPDATER_FAILED, "", false, NO_PACKAGE},
      {"a digest that is no hex", "{" + tag + ", \"assets\": [{" + link + ", \"digest\": \"sha256:" +
                                      std::string(64, 'g') + "\"}]}",
       UPDATER_FAILED, url, false, UNCHECKED},
      {"a tag only nested", "{\"author\": {" + tag + "}, \"assets\": [{" + link + ", " + digest + "}]}", UPDATER_FAILED,
       "", false, "the newest release has no version"},
      {"cut short", "{" + tag + ", \"assets\": [{" + link + ", " + digest + "}", UPDATER_FAILED, "", false, LOOKED_UP},
      {"followed by more", "{" + tag + "} {}", UPDATER_FAILED, "", false, LOOKED_UP},
      {"a NUL after it", "{" + tag + "}" + std::string(1, '\0') + "x", UPDATER_FAILED, "", false, LOOKED_UP},
      {"single quotes", "{'tag_name': 'v0.2.0'}", UPDATER_FAILED, "", false, LOOKED_UP},
      {"a bad escape", "{\"tag_name\": \"v0.2.0\\uZZZZ\"}", UPDATER_FAILED, "", false, LOOKED_UP},
      {"a lone surrogate", "{\"tag_name\": \"v0.2.0\\ud800\"}", UPDATER_FAILED, "", false, LOOKED_UP},
      {"a page", "<html>not a release</html>", UPDATER_FAILED, "", false, LOOKED_UP},
      {"nothing", "", UPDATER_FAILED, "", false, LOOKED_UP},
      {"a list", "[{" + tag + "}]", UPDATER_FAILED, "", false, LOOKED_UP},
      {"nested 30 deep", nested(30), UPDATER_AVAILABLE, "https://x/vf-win64.zip", true, ""},
      {"nested 40 deep", nested(40), UPDATER_FAILED, "", false, LOOKED_UP},
      {"nested a million deep", nested(1000000), UPDATER_FAILED, "", false, LOOKED_UP},
      {"as large as a description may be", padded(UPDATER_MAX_RELEASE), UPDATER_AVAILABLE, "https://x/vf-win64.zip",
       true, ""},
      {"a byte larger", padded(UPDATER_MAX_RELEASE + 1), UPDATER_FAILED, "", false, LOOKED_UP},
  };
  for (const Case& c : cases) {
    // parse() does not clear these two, and without this the URL or digest of the case before
    // could pass for this one's.
    updater.asset_url[0] = 0;
    updater.expected_sha256[0] = 0;
    parse(c.text);
    EXPECT_EQ(updater_status(), c.status) << c.what;
    EXPECT_STREQ(updater_message(), c.message) << c.what;
    // The failed cases that name a URL are those without a usable digest: the package is still
    // recorded, with an empty digest beside it.
    if (c.status == UPDATER_AVAILABLE || c.url.size()) {
      EXPECT_EQ(updater.asset_url, c.url) << c.what;
      // Both sides are compared as text, since the conditional gives a std::string.
      EXPECT_EQ(updater.expected_sha256, c.digest ? lower(DIGEST) : "") << c.what;
    }
    // Nothing is offered that could not be checked.
    EXPECT_EQ(updater_offered(), c.status == UPDATER_AVAILABLE) << c.what;
  }
}

TEST(UpdaterRelease, VersionsDecideTheStatus) {
  struct Case {
    const char* tag;
    const char* current;
    UpdaterStatus status;
  };
  // The parts compare as numbers: 0.1.10 is newer than 0.1.9, though as text it would sort before
  // it. A v or V in front is optional on either side. When either version cannot be read as three
  // numbers (a word, two parts, an empty or far too large part) the status is CURRENT and not a
  // failure, so no update is offered on a guess. The -rc1 ending does not keep 0.2.0 from counting
  // as newer than 0.1.1.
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
    // Each release carries a good package and digest, so the version alone decides the status.
    parse(release(c.tag, asset("vf-win64.zip", "sha256:" + DIGEST)), c.current);
    EXPECT_EQ(updater_status(), c.status) << c.tag << " against " << c.current;
  }
  parse(release("v0.2.0", asset("vf-win64.zip", "sha256:" + DIGEST)));
  // The version is kept without the v of its tag.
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
  // The third asset contains the suffix but ends in .sig, so matching anywhere in the name instead
  // of at its end could take the wrong file.
  EXPECT_STREQ(updater.asset_url, "https://example/dl/vf-win64.zip");
  EXPECT_EQ(updater.expected_sha256, lower(DIGEST));

  // Digests of 63 and 65 digits, another algorithm or none are not taken; the
  // package is found, but a release that cannot be checked is not offered.
  for (std::string digest : {"sha256:" + DIGEST.substr(1), "sha256:" + DIGEST + "0", "sha512:" + DIGEST,
                             std::string()}) {
    parse(release("v0.2.0", asset("vf-win64.zip", digest)));
    EXPECT_EQ(updater_status(), UPDATER_FAILED) << digest;
    // The parse before this loop stored a good digest and parse() does not clear it, so this holds
    // only if reading a release drops the old one.
    EXPECT_STREQ(updater.expected_sha256, "") << digest;
    EXPECT_STREQ(updater.asset_url, "https://example/dl/vf-win64.zip") << digest;
    EXPECT_EQ(updater_notice(), UPDATER_NOTICE_UNCHECKABLE) << digest;
    EXPECT_FALSE(updater_offered()) << digest;
  }
  // Nor is its download started: there is nothing to try again.
  updater_start_download();
  // asset_url is still set from the last round, so it is the missing digest that stops the
  // download here and not a missing URL.
  EXPECT_EQ(updater_status(), UPDATER_FAILED);
}

TEST(UpdaterRelease, NewerWithoutAPackageForThisSystem) {
  // The second name has the suffix in its middle only. Neither asset has a digest, yet the missing
  // package is what gets reported.
  parse(release("v0.3.0", asset("vf-linux.tar.gz", "") + asset("vf-win64.zip.txt", "")));
  EXPECT_EQ(updater_status(), UPDATER_FAILED);
  EXPECT_STREQ(updater_message(), "the newest release has no package for this system");
  // The version is known even though the check failed, so it can still be shown.
  EXPECT_STREQ(updater_latest_version(), "0.3.0");
  EXPECT_FALSE(updater_offered());  // nothing to download: the menu says why instead
  EXPECT_EQ(updater_notice(), UPDATER_NOTICE_NO_PACKAGE);
  // Earlier tests in the same run leave a URL here, and a release without a package must not keep
  // it.
  EXPECT_STREQ(updater.asset_url, "");
}

TEST(UpdaterRelease, ATagOf32CharactersOrNoneIsMissing) {
  // The first text has no assets either, so the missing version is reported ahead of the missing
  // package. A tag that is a number is still valid JSON and counts as no tag, not as a failed
  // look-up.
  for (std::string text : {release(std::string(32, '1'), ""), std::string("{\"name\": \"x\"}"),
                           std::string("{\"tag_name\": 3}")}) {
    updater.latest_version[0] = 0;
    parse(text);
    EXPECT_EQ(updater_status(), UPDATER_FAILED);
    EXPECT_STREQ(updater_message(), "the newest release has no version");
    EXPECT_FALSE(updater_offered());
    EXPECT_EQ(updater_notice(), UPDATER_NOTICE_NOT_LOOKED_UP);  // the menu says so
  }
  // 31 characters are still taken as a tag. Without dots they are no version to compare, so the
  // release is not newer, and its lack of a package is then no error.
  parse(release(std::string(31, '1'), ""));
  EXPECT_EQ(updater_status(), UPDATER_CURRENT);
}

TEST(UpdaterRelease, RepositoryMustBeOwnerAndName) {
  struct Case {
    const char* repo;
    int valid;
  };
  // Each side must be there, with exactly one slash between them. A side that is just .. is
  // refused, while ..x is an ordinary name. The characters ?, # and % are refused because they
  // have a meaning of their own in a URL.
  const Case cases[] = {
      {"owner/name", 1}, {"Own-er_1/na.me", 1}, {"owner", 0},        {"/name", 0},   {"owner/", 0},
      {"a/b/c", 0},      {"../name", 0},        {"owner/..", 0},     {"own er/x", 0}, {"o/x?y=1", 0},
      {"o/x#y", 0},      {"o%2e/x", 0},         {"..x/y", 1},         {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(updater_repo_valid(c.repo), c.valid) << c.repo;
  // No request leaves with a repository that could change its path.
  updater.status.store(UPDATER_IDLE);
  // The status was set to IDLE just before, so the FAILED below comes from this call and not from
  // an earlier test. It is read without waiting, so the refusal has to happen inside the call
  // itself.
  updater_start_check("/tmp/", "../../x", "-win64.zip", "0.1.1");
  EXPECT_EQ(updater_status(), UPDATER_FAILED);
  EXPECT_FALSE(updater_offered());
}

TEST(UpdaterRelease, DownloadStartsOnlyWhenOffered) {
  // From CURRENT or FAILED without a package nothing starts (no thread, no status change).
  updater.status.store(UPDATER_CURRENT);
  updater_start_download();
  EXPECT_EQ(updater_status(), UPDATER_CURRENT);
  // An earlier test may have left a URL behind, and this case is about a failure with no package
  // to try again.
  updater.asset_url[0] = 0;
  updater.status.store(UPDATER_FAILED);
  updater_start_download();
  EXPECT_EQ(updater_status(), UPDATER_FAILED);
}

}  // namespace

}  // namespace tests::updater_release_test
