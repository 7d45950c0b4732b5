// The updater against a local HTTPS server on 127.0.0.1 whose certificate is
// made by openssl at test time and trusted through the CA file setting:
// the look-up with its headers, the versions, the download with its redirect,
// digest check and unpacking, and the requests that must not go through:
// certificates the trusted CA does not vouch for, and servers too slow.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/read_only_folder.h"
#include "tests/support/update_test_support.h"
#include "updater/updater.h"

#ifndef _WIN32
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tests::updater_https_test {

namespace fs = std::filesystem;

namespace {

constexpr const char* REPO = "ferrow-test/vostrelan";
constexpr const char* LATEST = "repos/ferrow-test/vostrelan/releases/latest";
constexpr const char* SUFFIX = "-linux64.tar.gz";

class Https : public UpdaterFolderTest {
 protected:
  LocalHttpsServer server;
  bool hostile = false;  // the server also shows the hostile certificates
  UpdaterGetFailure why = UPDATER_GET_FAILED;  // of the last get()

  void SetUp() override {
    UpdaterFolderTest::SetUp();
    // The look-up must reach the local server itself.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) set_environment(name, nullptr);
    updater_service.stall_seconds = UPDATER_STALL_SECONDS;
    updater_service.stall_bytes_per_second = UPDATER_STALL_BYTES_PER_SECOND;
    ASSERT_TRUE(server.start(hostile));
    std::snprintf(updater_service.api_host, sizeof updater_service.api_host, "%s", server.host().c_str());
    std::snprintf(updater_service.ca_file, sizeof updater_service.ca_file, "%s", server.ca_file().c_str());
  }

  // Waits for a worker to leave the status it runs in.
  static UpdaterStatus settle(UpdaterStatus running) {
    for (int tries = 0; tries < 3000 && updater_status() == running; tries++)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return updater_status();
  }

  UpdaterStatus check(const std::string& release_json, const char* current = "0.1.1") {
    EXPECT_TRUE(server.put(LATEST, release_json));
    updater_start_check(base.c_str(), REPO, SUFFIX, current);
    return settle(UPDATER_CHECKING);
  }

  static std::string release(const std::string& tag, const std::string& url, const std::string& digest) {
    return "{\"tag_name\": \"" + tag + "\", \"assets\": [{\"name\": \"vf" + SUFFIX + "\", \"digest\": \"sha256:" +
           digest + "\", \"browser_download_url\": \"" + url + "\"}]}";
  }

  // A package made by GNU tar with a top folder.
  std::string package(const std::string& program) {
    write_whole_file(folder.at("src/ferrow-v2/vostrelan"), program);
    write_whole_file(folder.at("src/ferrow-v2/docs/readme.txt"), std::string(5000, 'r'));
    EXPECT_EQ(run_tool({"tar", "-czf", "pkg.tar.gz", "ferrow-v2"}, folder.at("src")), 0);
    return read_whole_file(folder.at("src/pkg.tar.gz"));
  }

  std::string get(const std::string& url) {
    size_t size = 0;
    why = UPDATER_GET_FAILED;
    uint8_t* body = updater_http_get(url.c_str(), &size, 0, UPDATER_MAX_BODY, &why);
    if (!body) return "(none)";
    std::string text(reinterpret_cast<char*>(body), size);
    std::free(body);
    return text;
  }
};

TEST_F(Https, ANewerReleaseIsFoundDownloadedThroughARedirectAndInstalled) {
  std::string pkg = package("new program");
  server.put("files/pkg.tar.gz", pkg);
  server.redirect("download/v0.2.0/vf-linux64.tar.gz", "https://127.0.0.1:{port}/files/pkg.tar.gz");
  write_whole_file(base + "vostrelan", "old program");
  write_whole_file(base + UPDATE_OWN_LIST, "vostrelan\n");  // the installed version's files

  ASSERT_EQ(check(release("v0.2.0", server.url("/download/v0.2.0/vf-linux64.tar.gz"), digest_of(pkg))),
            UPDATER_AVAILABLE) << updater_message();
  EXPECT_STREQ(updater_latest_version(), "0.2.0");
  EXPECT_TRUE(updater_offered());
  // The request as the service expects it.
  EXPECT_NE(server.log().find(std::string("/") + LATEST + "\tFerrow-updater\tapplication/vnd.github+json, */*\n"),
            std::string::npos)
      << server.log();

  updater_start_download();
  ASSERT_EQ(settle(UPDATER_DOWNLOADING), UPDATER_READY) << updater_message();
  EXPECT_EQ(updater_percent(), 100);
  EXPECT_EQ(read_whole_file(base + "update_new/ferrow-v2/vostrelan"), "new program");
  EXPECT_NE(server.log().find("/files/pkg.tar.gz\tFerrow-updater"), std::string::npos);

  ASSERT_EQ(updater_install(), 1);
  EXPECT_EQ(read_whole_file(base + "vostrelan"), "new program");
  EXPECT_EQ(read_whole_file(base + "vostrelan.old"), "old program");
  EXPECT_EQ(read_whole_file(base + "docs/readme.txt"), std::string(5000, 'r'));
  EXPECT_EQ(read_text_file(base + "update_old.txt"), "vostrelan\n");
}

TEST_F(Https, VersionsAndDescriptionsDecideTheStatus) {
  const std::string url = server.url("/files/vf-linux64.tar.gz");
  const std::string digest(64, 'a');
  struct Case {
    std::string body;
    UpdaterStatus status;
    const char* message;
  };
  const Case cases[] = {
      {release("v0.2.0", url, digest), UPDATER_AVAILABLE, ""},
      {release("v0.1.1", url, digest), UPDATER_CURRENT, ""},
      {release("v0.1.0", url, digest), UPDATER_CURRENT, ""},
      {release("latest", url, digest), UPDATER_CURRENT, ""},
      {"{\"name\": \"no tag\"}", UPDATER_FAILED, "the newest release has no version"},
      {"<html>not a release</html>", UPDATER_FAILED, "the newest release could not be looked up"},
      // More than a description may be is not even read whole.
      {release("v0.2.0", url, digest) + std::string(UPDATER_MAX_RELEASE, ' '), UPDATER_FAILED,
       "the newest release could not be looked up"},
  };
  for (const Case& c : cases) {
    updater.message[0] = 0;
    EXPECT_EQ(check(c.body), c.status) << c.body << "\n" << updater_message();
    EXPECT_STREQ(updater_message(), c.message) << c.body;
  }
  // No release at all (404), and an empty answer.
  fs::remove(server.root() + "/" + LATEST);
  updater_start_check(base.c_str(), REPO, SUFFIX, "0.1.1");
  EXPECT_EQ(settle(UPDATER_CHECKING), UPDATER_FAILED);
  EXPECT_STREQ(updater_message(), "the newest release could not be looked up");
  EXPECT_FALSE(updater_offered());
  EXPECT_EQ(updater_notice(), UPDATER_NOTICE_NOT_LOOKED_UP);  // the menu says so
  EXPECT_EQ(check(""), UPDATER_FAILED);
  EXPECT_STREQ(updater_message(), "the newest release could not be looked up");
}

TEST_F(Https, ADamagedOrUndigestedOrHostilePackageIsNotTaken) {
  std::string pkg = package("new program");
  server.put("files/vf-linux64.tar.gz", pkg);
  // A package whose name climbs out, published with its true digest.
  const char* script = R"py(
import io, sys, tarfile
with tarfile.open(sys.argv[1], 'w:gz') as t:
    for name in ['ok.txt', '../evil.txt']:
        info = tarfile.TarInfo(name); info.size = 4; t.addfile(info, io.BytesIO(b'evil'))
)py";
  ASSERT_EQ(run_python(script, {folder.at("evil-linux64.tar.gz")}), 0);
  std::string evil = read_whole_file(folder.at("evil-linux64.tar.gz"));
  server.put("files/evil-linux64.tar.gz", evil);
  struct Case {
    std::string file;
    std::string digest;
    const char* message;
  };
  std::string wrong = digest_of(pkg);
  wrong[10] = wrong[10] == '0' ? '1' : '0';
  server.put("files/undigested-linux64.tar.gz", pkg);
  const Case cases[] = {
      {"vf-linux64.tar.gz", wrong, "the download was damaged (its SHA-256 is not the release's)"},
      {"missing-linux64.tar.gz", digest_of(pkg), "the download failed"},
      {"evil-linux64.tar.gz", digest_of(evil), "the package could not be unpacked"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(check(release("v0.2.0", server.url("/files/" + c.file), c.digest)), UPDATER_AVAILABLE)
        << c.file << ": " << updater_message();
    updater_start_download();
    EXPECT_EQ(settle(UPDATER_DOWNLOADING), UPDATER_FAILED) << c.file;
    EXPECT_STREQ(updater_message(), c.message) << c.file;
    EXPECT_FALSE(file_is_there(base + "update_new")) << c.file;
    EXPECT_FALSE(file_is_there(folder.at("evil.txt")));
    EXPECT_FALSE(file_is_there(base + "evil.txt"));
    EXPECT_TRUE(updater_offered());  // the menu offers it again
  }
  // A package that could be anything is not offered, and not even fetched.
  const std::string undigested = "{\"tag_name\": \"v0.2.0\", \"assets\": [{\"browser_download_url\": \"" +
                                 server.url("/files/undigested-linux64.tar.gz") + "\"}]}";
  EXPECT_EQ(check(undigested), UPDATER_FAILED);
  EXPECT_STREQ(updater_message(), "the newest release cannot be checked (it publishes no SHA-256 for its package)");
  EXPECT_EQ(updater_notice(), UPDATER_NOTICE_UNCHECKABLE);
  EXPECT_FALSE(updater_offered());
  updater_start_download();
  EXPECT_EQ(updater_status(), UPDATER_FAILED);
  EXPECT_EQ(server.log().find("/files/undigested"), std::string::npos) << server.log();
  // A retry from FAILED with a known package starts again.
  std::string good = release("v0.2.0", server.url("/files/vf-linux64.tar.gz"), digest_of(pkg));
  ASSERT_EQ(check(good), UPDATER_AVAILABLE) << updater_message();
  updater.asset_url[0] = 0;  // the download fails at once
  updater_start_download();
  ASSERT_EQ(settle(UPDATER_DOWNLOADING), UPDATER_FAILED);
  std::snprintf(updater.asset_url, sizeof updater.asset_url, "%s", server.url("/files/vf-linux64.tar.gz").c_str());
  updater_start_download();
  EXPECT_EQ(settle(UPDATER_DOWNLOADING), UPDATER_READY) << updater_message();
}

TEST_F(Https, OnlyVerifiedHttpsAllTheWay) {
  server.put("a.txt", "served");
  server.redirect("one", "/two");
  server.redirect("two", "https://127.0.0.1:{port}/a.txt");
  server.redirect("to-http", "http://127.0.0.1:{http_port}/a.txt");
  server.redirect("loop", "/loop");
  server.put("empty", "");
  EXPECT_EQ(get(server.url("/a.txt")), "served");
  EXPECT_EQ(get(server.url("/one")), "served");
  EXPECT_EQ(get(server.url("/to-http")), "(none)");
  EXPECT_EQ(get(server.url("/loop")), "(none)");
  EXPECT_EQ(get(server.url("/nothing")), "(none)");  // 404, though it has a body
  EXPECT_EQ(why, UPDATER_GET_FAILED);  // nothing to do with a certificate
  EXPECT_EQ(get(server.url("/empty")), "(none)");
  const std::string plain = "http://127.0.0.1:" + std::to_string(server.http_port());
  EXPECT_EQ(get(plain + "/a.txt"), "(none)");
  EXPECT_EQ(get(plain + "/one"), "(none)");
  EXPECT_EQ(get("ftp://" + server.host() + "/a.txt"), "(none)");
  EXPECT_EQ(get("https://127.0.0.1:1/a.txt"), "(none)");  // nothing listens
  EXPECT_EQ(why, UPDATER_GET_UNREACHABLE);
  EXPECT_EQ(get(server.url("/" + std::string(1100, 'p'))), "(none)");  // longer than a request may be
  // Only the two verified requests reached the file: nothing went over plain HTTP.
  std::string log = server.log();
  size_t served = 0;
  for (size_t at = 0; (at = log.find("/a.txt\t", at)) != std::string::npos; at++) served++;
  EXPECT_EQ(served, 2u) << log;
  // The system's roots do not vouch for the test CA, and a CA file that cannot be read trusts nothing.
  // There WinHTTP decides, and Wine's names no cause: it gives the secure
  // channel error, which Windows gives for failures of the channel itself.
  updater_service.ca_file[0] = 0;
  EXPECT_EQ(get(server.url("/a.txt")), "(none)");
  if (!tests_run_under_wine()) {
    EXPECT_EQ(why, UPDATER_GET_CERTIFICATE);
  }
  write_whole_file(folder.at("other-ca.pem"), read_whole_file(server.ca_file()).substr(0, 10));
  std::snprintf(updater_service.ca_file, sizeof updater_service.ca_file, "%s", folder.at("other-ca.pem").c_str());
  EXPECT_EQ(get(server.url("/a.txt")), "(none)");
  EXPECT_EQ(why, UPDATER_GET_CERTIFICATE);
}

class HostileHttps : public Https {
 protected:
  HostileHttps() { hostile = true; }
};

// Each certificate is refused before any of the body is taken, and the player
// is told that the certificate was the cause. libcurl refuses them in its peer
// and host checks; WinHTTP's client in chain_is_trusted: the self-signed one
// (and on Windows the second CA's, whose chain Wine does not keep) for its
// root, which is not the CA file's, the others as the chain or name is unsound.
TEST_F(HostileHttps, CertificatesTheTrustedCADoesNotVouchForAreRefused) {
  server.put("a.txt", "served");
  EXPECT_EQ(get(server.url("/a.txt")), "served");  // the trusted CA's own server passes
  for (HostileCertificate which : {HOSTILE_OTHER_CA, HOSTILE_SELF_SIGNED, HOSTILE_OTHER_HOST, HOSTILE_EXPIRED}) {
    EXPECT_EQ(get(server.hostile_url(which, "/a.txt")), "(none)") << which;
    EXPECT_EQ(why, UPDATER_GET_CERTIFICATE) << which;
  }

  std::string pkg = package("hostile program");
  server.put("files/vf-linux64.tar.gz", pkg);
  ASSERT_EQ(check(release("v0.2.0", server.hostile_url(HOSTILE_EXPIRED, "/files/vf-linux64.tar.gz"), digest_of(pkg))),
            UPDATER_AVAILABLE) << updater_message();
  updater_start_download();
  EXPECT_EQ(settle(UPDATER_DOWNLOADING), UPDATER_FAILED);
  EXPECT_STREQ(updater_message(), "the download failed (the server's certificate was refused)");
  EXPECT_FALSE(file_is_there(base + "update_new"));

  const std::string other_ca = server.hostile_url(HOSTILE_OTHER_CA, "");
  std::snprintf(updater_service.api_host, sizeof updater_service.api_host, "%s", other_ca.c_str() + 8);
  EXPECT_EQ(check(release("v0.2.0", server.url("/files/vf-linux64.tar.gz"), digest_of(pkg))), UPDATER_FAILED);
  EXPECT_STREQ(updater_message(), "the newest release could not be looked up (the server's certificate was refused)");
}

#ifndef _WIN32
// What a GET made in a child of its own gave.
enum ChildOutcome { CHILD_SERVED = 0, CHILD_CERTIFICATE = 1, CHILD_FAILED = 2, CHILD_NO_NAMESPACE = 3 };

// One GET of url (expecting "served") with ca_file, made in a child whose
// mount namespace has store bound over the system's CA folder, where libcurl
// and OpenSSL find the system's roots: the system's store holds what the test
// puts there, and nothing outside the child sees it.
int get_with_system_store(const std::string& store, const std::string& url, const std::string& ca_file) {
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    int code = CHILD_NO_NAMESPACE;
    if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        mount(store.c_str(), "/etc/ssl/certs", nullptr, MS_BIND, nullptr) == 0) {
      std::snprintf(updater_service.ca_file, sizeof updater_service.ca_file, "%s", ca_file.c_str());
      size_t size = 0;
      UpdaterGetFailure why = UPDATER_GET_FAILED;
      uint8_t* body = updater_http_get(url.c_str(), &size, 0, UPDATER_MAX_BODY, &why);
      code = body && std::string(reinterpret_cast<char*>(body), size) == "served" ? CHILD_SERVED
             : !body && why == UPDATER_GET_CERTIFICATE                             ? CHILD_CERTIFICATE
                                                                                   : CHILD_FAILED;
      std::free(body);
    }
    _exit(code);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// With a CA file set, it is the whole of the trust: a server whose CA the
// system's store holds and the file does not is refused. The controls: the
// system's store (no CA file) does vouch for that server, and so does a CA
// file that holds its CA. Needs root for a mount namespace of its own.
TEST_F(HostileHttps, WithACAFileTheSystemsRootsCountForNothing) {
  server.put("a.txt", "served");
  // The system's store as the child sees it: the second CA alone, as the bundle and through its hashed link.
  const std::string store = folder.at("system-certs");
  fs::create_directories(store);
  const std::string other_ca = read_whole_file(server.other_ca_file());
  ASSERT_FALSE(other_ca.empty());
  ASSERT_TRUE(write_whole_file(store + "/ca-certificates.crt", other_ca));
  ASSERT_EQ(run_tool({"openssl", "rehash", store}), 0);
  if (!fs::is_directory("/etc/ssl/certs")) GTEST_SKIP() << "no /etc/ssl/certs to stand in for";

  const std::string other = server.hostile_url(HOSTILE_OTHER_CA, "/a.txt");
  struct Case {
    std::string url;
    std::string ca_file;
    int outcome;
  };
  const Case cases[] = {
      {other, "", CHILD_SERVED},                              // the system's store holds the second CA
      {other, server.ca_file(), CHILD_CERTIFICATE},           // the CA file does not
      {other, server.other_ca_file(), CHILD_SERVED},          // the CA file holds it
      {server.url("/a.txt"), server.ca_file(), CHILD_SERVED},  // the file's own server
  };
  for (const Case& c : cases) {
    const int outcome = get_with_system_store(store, c.url, c.ca_file);
    if (outcome == CHILD_NO_NAMESPACE) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
    EXPECT_EQ(outcome, c.outcome) << c.url << " with the CA file \"" << c.ca_file << "\"";
  }
}
#endif

// A server that stops sending, or sends a byte now and then, is given up once
// a stretch of the stall time brings too few bytes; a steady transfer that
// takes longer than the stretch is not.
TEST_F(Https, AStalledTransferIsGivenUpAndASteadyOneIsNot) {
  updater_service.stall_seconds = 2;
  server.slow("silent", 2, 1, 30);
  server.slow("trickle-linux64.tar.gz", 200, 1, 0.25);
  server.slow("steady", 40, 1000, 0.1);
  EXPECT_EQ(get(server.url("/silent")), "(none)");
  EXPECT_EQ(why, UPDATER_GET_TOO_SLOW);
  EXPECT_EQ(get(server.url("/trickle-linux64.tar.gz")), "(none)");
  EXPECT_EQ(why, UPDATER_GET_TOO_SLOW);
  EXPECT_EQ(get(server.url("/steady")), std::string(40000, 's'));

  ASSERT_EQ(check(release("v0.2.0", server.url("/trickle-linux64.tar.gz"), std::string(64, 'a'))), UPDATER_AVAILABLE)
      << updater_message();
  updater_start_download();
  EXPECT_EQ(settle(UPDATER_DOWNLOADING), UPDATER_FAILED);
  EXPECT_STREQ(updater_message(), "the download failed (the server was too slow)");
}

// A server that sends more than a body may be, or says it will, is refused;
// a body without a length is read to the connection's end.
TEST_F(Https, BodiesPastTheBoundAreRefused) {
  server.stream("unannounced", 100000);
  server.stream("past", UPDATER_MAX_BODY + 1);
  server.stream("announced-past", 10, UPDATER_MAX_BODY + 1);
  EXPECT_EQ(get(server.url("/unannounced")), std::string(100000, 'x'));
  EXPECT_EQ(get(server.url("/past")), "(none)");
  EXPECT_EQ(get(server.url("/announced-past")), "(none)");
}

// A program kept in a folder it cannot write (Program Files) is told so: the
// folder is the cause, not the package, and another try would fail alike.
TEST_F(Https, AProgramFolderThatCannotBeWrittenIsNamedAsTheCause) {
  std::string pkg = package("new program");
  server.put("files/vf-linux64.tar.gz", pkg);
  ASSERT_EQ(check(release("v0.2.0", server.url("/files/vf-linux64.tar.gz"), digest_of(pkg))), UPDATER_AVAILABLE)
      << updater_message();
  ReadOnlyFolder read_only(base);
  SKIP_UNLESS_READ_ONLY(read_only);
  updater_start_download();
  EXPECT_EQ(settle(UPDATER_DOWNLOADING), UPDATER_FAILED);
  EXPECT_STREQ(updater_message(), "the update's lock file cannot be made: the program's folder cannot be written");
  EXPECT_STREQ(updater.reason, "folder cannot be written");
  EXPECT_FALSE(file_is_there(base + "update_new"));
}

}  // namespace

}  // namespace tests::updater_https_test
