#include "tests/support/update_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "updater/sha256.h"
#include "updater/updater.h"

extern char** environ;

namespace fs = std::filesystem;

TestFolder::TestFolder(const char* tag) {
  std::string pattern = fs::temp_directory_path().string() + "/vf-" + tag + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  if (mkdtemp(name.data())) path_ = name.data();
}

TestFolder::~TestFolder() {
  std::error_code ignored;
  if (!path_.empty()) fs::remove_all(path_, ignored);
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

namespace {

pid_t spawn(const std::vector<std::string>& args, const std::string& folder, int out_fd) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

int run_tool(const std::vector<std::string>& args, const std::string& folder, std::string* out) {
  int pipe_fds[2] = {-1, -1};
  if (out && pipe(pipe_fds) != 0) return -1;
  pid_t pid = spawn(args, folder, out ? pipe_fds[1] : -1);
  if (out) {
    close(pipe_fds[1]);
    char chunk[4096];
    ssize_t n;
    while ((n = read(pipe_fds[0], chunk, sizeof chunk)) > 0) out->append(chunk, static_cast<size_t>(n));
    close(pipe_fds[0]);
  }
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_python(const std::string& script, const std::vector<std::string>& args, const std::string& folder) {
  std::vector<std::string> all = {"python3", "-c", script};
  all.insert(all.end(), args.begin(), args.end());
  return run_tool(all, folder);
}

LocalHttpsServer::LocalHttpsServer() : folder_("https") {}

LocalHttpsServer::~LocalHttpsServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

bool LocalHttpsServer::start(const std::string& script) {
  const std::string& f = folder_.path();
  // The address is named a second time as a DNS name: Wine's certificate
  // checks match a host against DNS names only, Windows and OpenSSL take either.
  if (f.empty() || !write_whole_file(folder_.at("root/.keep"), "") ||
      !write_whole_file(folder_.at("server.ext"),
                        "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1\nbasicConstraints=CA:FALSE\n"))
    return false;
  const std::vector<std::vector<std::string>> steps = {
      {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
       "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=updater test CA"},
      {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
       "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
      {"openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
       "-out", "server.pem", "-days", "2", "-extfile", "server.ext"},
  };
  std::string quiet;
  for (const auto& step : steps)
    if (run_tool(step, f, &quiet) != 0) return false;
  pid_ = spawn({"python3", script, folder_.at("root"),
                folder_.at("server.pem"), folder_.at("server.key"), folder_.at("port"), folder_.at("log.txt")},
               f, -1);
  if (pid_ < 0) return false;
  // The server writes its port once it listens; a server that died never will.
  for (int tries = 0; tries < 600; tries++) {
    std::istringstream ports(read_whole_file(folder_.at("port")));
    if (ports >> port_ >> http_port_) return port_ > 0 && http_port_ > 0;
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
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

bool LocalHttpsServer::redirect(const std::string& path, const std::string& location) {
  return write_whole_file(root() + "/" + path + ".location", location);
}

void UpdaterFolderTest::SetUp() {
  ASSERT_FALSE(folder.path().empty());
  base = folder.at("program") + "/";
  fs::create_directories(base);
  std::snprintf(updater.base_path, sizeof updater.base_path, "%s", base.c_str());
  updater_free_staged();
  updater.installed = 0;
  updater.message[0] = 0;
  updater.status.store(UPDATER_IDLE);
}

void UpdaterFolderTest::TearDown() {
  updater_free_staged();
  updater.installed = 0;
  updater.status.store(UPDATER_IDLE);
}
