#include "tests/support/update_test_support.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/update_files.h"
#include "tests/support/temp_folder.h"
#include "updater/sha256.h"
#include "updater/updater.h"

namespace fs = std::filesystem;

namespace {

// Where Linux keeps a file system in memory that anyone may write in, "" where it has none.
std::string memory_folders() {
#ifdef _WIN32
  return tests_run_under_wine() ? "Z:/dev/shm" : "";
#elif defined(__linux__)
  return "/dev/shm";
#else
  return "";
#endif
}

std::string test_folder_make(const std::string& tag, bool in_memory) {
  if (in_memory && !memory_folders().empty()) {
    const std::string made = temp_folder_make_in(memory_folders(), tag.c_str());
    if (!made.empty()) return made;
  }
  return temp_folder_make(tag.c_str());
}

}  // namespace

TestFolder::TestFolder(const char* tag, bool in_memory) : path_(test_folder_make(std::string("vf-") + tag, in_memory)) {}

TestFolder::~TestFolder() {
  if (!path_.empty()) temp_folder_remove(path_);
}

std::string read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string read_text_file(const std::string& path) {
  std::string text = read_whole_file(path);
  for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
  return text;
}

bool write_whole_file(const std::string& path, const std::string& bytes) {
  std::error_code ignored;
  fs::create_directories(fs::path(path).parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool file_is_there(const std::string& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

void copy_tree(const std::string& from_path, const std::string& to, const std::string& leave_out) {
  // Entries named below the folder itself, with or without its trailing separator.
  std::string from = from_path;
  while (from.size() > 1 && (from.back() == '/' || from.back() == '\\')) from.pop_back();
  fs::create_directories(to);
  struct Copied {
    uintmax_t size;
    fs::path there, here;
  };
  std::vector<Copied> copied;  // each file copied: its size, its first name there and here
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path there = it->path(), here = fs::path(to) / there.lexically_relative(from);
    if (!leave_out.empty() && there.lexically_relative(from).generic_string() == leave_out) {
      if (it->is_directory()) it.disable_recursion_pending();
    } else if (it->is_symlink()) {
      fs::copy_symlink(there, here);
    } else if (it->is_directory()) {
      fs::create_directories(here);
    } else {
      // Told and made by the platform's own calls, as the updater tells them:
      // MinGW's std::filesystem kept no second name in the copy under Wine.
      // Two names of one file have one size: only those are asked (each call
      // opens both files, slow under Wine, and the kill tests copy folders
      // hundreds of times).
      const uintmax_t size = fs::file_size(there);
      auto same = std::find_if(copied.begin(), copied.end(), [&](const Copied& seen) {
        return seen.size == size && platform_same_entry(seen.there.string().c_str(), there.string().c_str());
      });
      if (same != copied.end()) {
        EXPECT_EQ(platform_link_new(same->here.string().c_str(), here.string().c_str()), 1) << here.string();
        continue;
      }
      copied.push_back({size, there, here});
      fs::copy_file(there, here);
    }
  }
}

void keep_folder_as_killed(const std::string& folder, const std::string& kept, int change) {
#ifdef _WIN32
  copy_tree(folder, kept + "/" + std::to_string(change), UPDATE_LOCK);
#else
  copy_tree(folder, kept + "/" + std::to_string(change));
#endif
}

int folders_kept(const std::string& kept, int first) {
  int count = 0;
  while (fs::exists(kept + "/" + std::to_string(first + count))) count++;
  return count;
}

void put_kept_folder(const std::string& kept, int change, const std::string& folder) {
  const std::string place = folder.substr(0, folder.find_last_not_of("/\\") + 1);
  fs::remove_all(place);
  fs::rename(kept + "/" + std::to_string(change), place);
}

std::vector<std::string> folder_tree(const std::string& root) {
  std::vector<std::string> names;
  std::error_code ignored;
  if (!fs::exists(fs::symlink_status(root, ignored))) return names;
  for (const auto& entry : fs::recursive_directory_iterator(root, ignored))
    names.push_back(fs::relative(entry.path(), root).generic_string() + (entry.is_directory() ? "/" : ""));
  std::sort(names.begin(), names.end());
  return names;
}

std::string digest_of(const std::string& bytes) {
  char out[65];
  sha256_hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
  return out;
}

int run_tool(const std::vector<std::string>& args, const std::string& folder, std::string* out) {
  return out ? spawn_capture(args, out, folder.c_str()) : spawn_wait(args, folder.c_str());
}

bool tests_run_under_wine() {
#ifdef _WIN32
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
  return false;
#endif
}

TestLink::TestLink(const std::string& target, const std::string& link) : path(link) {
#ifdef _WIN32
  made = tests_run_under_wine() && run_tool({"ln", "-s", target, link}) == 0;
#else
  std::error_code error;
  fs::create_symlink(target, link, error);
  made = !error;
#endif
}

TestLink::~TestLink() {
  if (!made) return;
#ifdef _WIN32
  run_tool({"rm", "-f", path});
#else
  std::error_code error;
  fs::remove(path, error);
#endif
}

std::string shown_name(std::string name) {
#ifdef _WIN32
  for (char& c : name)
    if (c == '/') c = '\\';
#endif
  return name;
}

std::string upper_shown(const std::string& cause) {
  std::string shown = shown_name(cause);
  for (char& c : shown)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return shown;
}

int run_python(const std::string& script, const std::vector<std::string>& args, const std::string& folder) {
  std::vector<std::string> all = {"python3", "-c", script};
  all.insert(all.end(), args.begin(), args.end());
  return run_tool(all, folder);
}

LocalHttpsServer::LocalHttpsServer() : folder_("https") {}

LocalHttpsServer::~LocalHttpsServer() { spawn_kill(&server_); }

namespace {

// The keys are RSA ones: Wine 8 refuses an ECDSA signature whose r or s is a
// byte short of the curve's size (some 1 in 128 of them), which made the
// Windows suite refuse a fresh test certificate now and then.
constexpr const char* KEY = "rsa:2048";

// openssl's steps for a CA of its own (KEY.key, NAME.pem).
std::vector<std::string> make_ca(const std::string& name, const std::string& common_name) {
  return {"openssl", "req",     "-x509",     "-newkey", KEY,   "-nodes", "-keyout", name + ".key",
          "-out",    name + ".pem", "-days", "2",       "-subj", "/CN=" + common_name};
}

// openssl's step signing a request with a CA for days (negative: a time that has run out).
std::vector<std::string> sign(const std::string& request, const std::string& ca, const std::string& out,
                              const std::string& extensions, int days) {
  return {"openssl", "x509", "-req", "-in", request, "-CA", ca + ".pem", "-CAkey", ca + ".key", "-CAcreateserial",
          "-out", out, "-days", std::to_string(days), "-extfile", extensions};
}

const char* const HOSTILE_FILES[HOSTILE_COUNT] = {"other-ca-server.pem", "self-signed.pem", "other-host.pem",
                                                   "expired.pem"};

}  // namespace

bool LocalHttpsServer::start(const std::string& script, bool hostile) {
  const std::string& f = folder_.path();
  // The address is named a second time as a DNS name: Wine's certificate
  // checks match a host against DNS names only, Windows and OpenSSL take either.
  if (f.empty() || !write_whole_file(folder_.at("root/.keep"), "") ||
      !write_whole_file(folder_.at("server.ext"),
                        "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1\nbasicConstraints=CA:FALSE\n") ||
      !write_whole_file(folder_.at("other-host.ext"),
                        "subjectAltName=IP:127.0.0.2,DNS:other.example\nbasicConstraints=CA:FALSE\n"))
    return false;
  std::vector<std::vector<std::string>> steps = {
      make_ca("ca", "updater test CA"),
      {"openssl", "req", "-newkey", KEY, "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
       "/CN=127.0.0.1"},
      sign("server.csr", "ca", "server.pem", "server.ext", 2),
  };
  if (hostile) {
    const std::vector<std::vector<std::string>> more = {
        make_ca("other-ca", "another updater test CA"),
        sign("server.csr", "other-ca", "other-ca-leaf.pem", "server.ext", 2),
        {"openssl", "req", "-x509", "-new", "-key", "server.key", "-out", HOSTILE_FILES[HOSTILE_SELF_SIGNED], "-days",
         "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1"},
        {"openssl", "req", "-new", "-key", "server.key", "-out", "other-host.csr", "-subj", "/CN=other.example"},
        sign("other-host.csr", "ca", HOSTILE_FILES[HOSTILE_OTHER_HOST], "other-host.ext", 2),
        sign("server.csr", "ca", HOSTILE_FILES[HOSTILE_EXPIRED], "server.ext", -1),
    };
    steps.insert(steps.end(), more.begin(), more.end());
  }
  std::string quiet;
  for (const auto& step : steps)
    if (run_tool(step, f, &quiet) != 0) return false;
  // The second CA's server sends its whole chain, root and all, so that a
  // client builds it to the end and must refuse it for the root alone.
  if (hostile && !write_whole_file(folder_.at(HOSTILE_FILES[HOSTILE_OTHER_CA]),
                                   read_whole_file(folder_.at("other-ca-leaf.pem")) +
                                       read_whole_file(folder_.at("other-ca.pem"))))
    return false;
  std::vector<std::string> command = {"python3",           script, folder_.at("root"), folder_.at("server.pem"),
                                      folder_.at("server.key"), folder_.at("port"), folder_.at("log.txt")};
  for (int k = 0; hostile && k < HOSTILE_COUNT; k++) {
    command.push_back(folder_.at(HOSTILE_FILES[k]));
    command.push_back(folder_.at("server.key"));
  }
  server_ = spawn_start(command, f.c_str());
  if (server_.id < 0) return false;
  // The server writes its ports once it listens; a server that died never will.
  for (int tries = 0; tries < 600; tries++) {
    std::istringstream ports(read_whole_file(folder_.at("port")));
    if (ports >> port_ >> http_port_) {
      for (int k = 0; hostile && k < HOSTILE_COUNT; k++)
        if (!(ports >> hostile_ports_[k]) || hostile_ports_[k] <= 0) return false;
      return port_ > 0 && http_port_ > 0;
    }
    int code = 0;
    if (spawn_ended(&server_, &code)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool LocalHttpsServer::put(const std::string& path, const std::string& bytes) {
  return write_whole_file(root() + "/" + path, bytes);
}

bool LocalHttpsServer::stream(const std::string& path, unsigned long long bytes, long long announced) {
  return write_whole_file(root() + "/" + path + ".size",
                          std::to_string(bytes) + (announced >= 0 ? " " + std::to_string(announced) : ""));
}

bool LocalHttpsServer::slow(const std::string& path, int count, int bytes, double seconds) {
  return write_whole_file(root() + "/" + path + ".slow",
                          std::to_string(count) + " " + std::to_string(bytes) + " " + std::to_string(seconds));
}

bool LocalHttpsServer::redirect(const std::string& path, const std::string& location) {
  return write_whole_file(root() + "/" + path + ".location", location);
}

void updater_record_fresh(const std::string& base) {
  std::snprintf(updater.base_path, sizeof updater.base_path, "%s", base.c_str());
  updater_free_staged();
  updater.installed = 0;
  updater.message[0] = 0;
  updater.reason[0] = 0;
  updater.finisher[0] = 0;
  updater.handed_over = 0;
  updater.unfinished[0] = 0;
  updater.unfinished_reason[0] = 0;
  updater.undone[0] = 0;
  updater.undone_reason[0] = 0;
  updater.status.store(UPDATER_IDLE);
}

void UpdaterFolderTest::SetUp() {
  ASSERT_FALSE(folder.path().empty());
  base = folder.at("program") + "/";
  fs::create_directories(base);
  updater_record_fresh(base);
}

void UpdaterFolderTest::TearDown() {
  // A staging that never reached its install leaves the lock held: the next test's folder is another.
  updater_unlock();
  updater_free_staged();
  updater.installed = 0;
  updater.status.store(UPDATER_IDLE);
}
