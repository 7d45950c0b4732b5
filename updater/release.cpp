// The updater's record, its status, the check thread and the reading of the
// release description.
#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "updater/updater.h"

#ifndef VF_UPDATE_API_HOST
#define VF_UPDATE_API_HOST "api.github.com"
#endif
#ifndef VF_UPDATE_CA_FILE
#define VF_UPDATE_CA_FILE ""
#endif
#ifdef _WIN32
#define VF_CURL_LIBRARY ""  // WinHTTP, part of the system, is linked
#elif !defined(VF_CURL_LIBRARY)
#define VF_CURL_LIBRARY "libcurl.so.4"
#endif
#ifndef VF_RELEASE_REPOSITORY
#define VF_RELEASE_REPOSITORY "vostrelan/ferrow"
#endif

Updater updater;
UpdaterService updater_service = {VF_UPDATE_API_HOST, VF_UPDATE_CA_FILE, VF_CURL_LIBRARY, UPDATER_STALL_SECONDS,
                                  UPDATER_STALL_BYTES_PER_SECOND};
const char* const updater_release_repository = VF_RELEASE_REPOSITORY;

namespace {

void copy_text(char* out, size_t size, const char* text) {
  std::snprintf(out, size, "%s", text ? text : "");
}

void publish(UpdaterStatus status) { updater.status.store(status, std::memory_order_release); }

const char* without_v(const char* version) {
  return (version[0] == 'v' || version[0] == 'V') ? version + 1 : version;
}

// A whole number of at most nine digits; the text after it through end.
int read_number(const char* text, const char** end, int* value) {
  int n = 0, digits = 0;
  while (std::isdigit(static_cast<unsigned char>(text[digits]))) {
    if (digits == 9) return 0;
    n = n * 10 + (text[digits] - '0');
    digits++;
  }
  if (digits == 0) return 0;
  *value = n;
  *end = text + digits;
  return 1;
}

// "major.minor.patch", anything after the patch ignored.
int read_version(const char* text, int parts[3]) {
  const char* p = without_v(text);
  for (int k = 0; k < 3; k++) {
    if (!read_number(p, &p, &parts[k])) return 0;
    if (k < 2) {
      if (*p != '.') return 0;
      p++;
    }
  }
  return 1;
}

int ends_with(const char* text, const char* suffix) {
  size_t n = std::strlen(text), m = std::strlen(suffix);
  return m <= n && std::memcmp(text + n - m, suffix, m) == 0;
}

int check_thread(void*) {
  if (const char* why = updater_https_load()) {
    updater_fail(why);
    return 0;
  }
  char url[256];
  int n = std::snprintf(url, sizeof url, "https://%s/repos/%s/releases/latest", updater_service.api_host,
                        updater.repo);
  size_t size = 0;
  UpdaterGetFailure why = UPDATER_GET_FAILED;
  uint8_t* body = (n > 0 && static_cast<size_t>(n) < sizeof url) ? updater_http_get(url, &size, 0, &why) : nullptr;
  if (!body) {
    updater_fail_get("the newest release could not be looked up", why);
    return 0;
  }
  char* text = static_cast<char*>(std::realloc(body, size + 1));
  if (!text) {
    std::free(body);
    updater_fail("no memory");
    return 0;
  }
  text[size] = 0;
  updater_parse_release(text);
  std::free(text);
  return 0;
}

int download_thread(void*) {
  updater_download_thread();
  return 0;
}

int start_thread(SDL_ThreadFunction fn, const char* name) {
  SDL_Thread* thread = SDL_CreateThread(fn, name, nullptr);
  if (!thread) return 0;
  SDL_DetachThread(thread);
  return 1;
}

}  // namespace

void updater_fail(const char* message) {
  copy_text(updater.message, sizeof updater.message, message);
  publish(UPDATER_FAILED);
}

UpdaterStatus updater_status() {
  return static_cast<UpdaterStatus>(updater.status.load(std::memory_order_acquire));
}

int updater_percent() { return updater.percent.load(std::memory_order_acquire); }

const char* updater_latest_version() { return updater.latest_version; }

const char* updater_message() { return updater.message; }

int updater_offered() {
  switch (updater_status()) {
    case UPDATER_AVAILABLE:
    case UPDATER_DOWNLOADING:
    case UPDATER_READY:
      return 1;
    case UPDATER_FAILED:
      return updater.latest_version[0] != 0;
    default:
      return 0;
  }
}

int updater_repo_valid(const char* repo) {
  const char* slash = std::strchr(repo, '/');
  if (!slash || std::strchr(slash + 1, '/')) return 0;
  size_t owner = static_cast<size_t>(slash - repo), name = std::strlen(slash + 1);
  if (owner == 0 || name == 0 || owner + 1 + name >= sizeof updater.repo) return 0;
  for (const char* p = repo; *p; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (p != slash && !std::isalnum(c) && c != '.' && c != '-' && c != '_') return 0;
  }
  // "." and ".." would move the request's path.
  auto is_dots = [](const char* part, size_t n) { return (n == 1 || n == 2) && std::strspn(part, ".") >= n; };
  return !is_dots(repo, owner) && !is_dots(slash + 1, name);
}

void updater_start_check(const char* base, const char* repo, const char* asset_suffix,
                         const char* current_version) {
  UpdaterStatus now = updater_status();
  if (now == UPDATER_CHECKING || now == UPDATER_DOWNLOADING) return;  // a worker owns the record
  copy_text(updater.base_path, sizeof updater.base_path, base);
  copy_text(updater.repo, sizeof updater.repo, repo);
  copy_text(updater.asset_suffix, sizeof updater.asset_suffix, asset_suffix);
  copy_text(updater.current_version, sizeof updater.current_version, current_version);
  updater.latest_version[0] = 0;
  updater.asset_url[0] = 0;
  updater.expected_sha256[0] = 0;
  if (!repo || !updater_repo_valid(repo)) {
    updater_fail("the repository is not owner/name");
    return;
  }
  publish(UPDATER_CHECKING);
  if (!start_thread(check_thread, "updater check")) updater_fail("no thread for the check");
}

void updater_start_download() {
  UpdaterStatus now = updater_status();
  if (now != UPDATER_AVAILABLE && !(now == UPDATER_FAILED && updater.asset_url[0])) return;
  updater.percent.store(0, std::memory_order_release);
  publish(UPDATER_DOWNLOADING);
  if (!start_thread(download_thread, "updater download")) updater_fail("no thread for the download");
}

const char* updater_json_string(const char* text, const char* key, char* out, size_t size) {
  if (size == 0) return nullptr;
  char quoted[80];
  int n = std::snprintf(quoted, sizeof quoted, "\"%s\"", key);
  if (n < 0 || static_cast<size_t>(n) >= sizeof quoted) return nullptr;
  const char* p = std::strstr(text, quoted);
  if (!p) return nullptr;
  p += n;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == ':') p++;
  if (*p != '"') return nullptr;
  p++;
  size_t used = 0;
  while (*p && *p != '"') {
    if (*p == '\\') {
      p++;  // the escaped character is taken as it stands
      if (!*p) break;
    }
    if (used + 1 >= size) break;
    out[used++] = *p++;
  }
  out[used] = 0;
  if (*p != '"') return nullptr;
  return p + 1;
}

void updater_parse_release(const char* text) {
  char tag[32];
  if (!updater_json_string(text, "tag_name", tag, sizeof tag)) {
    updater_fail("the newest release has no version");
    return;
  }
  copy_text(updater.latest_version, sizeof updater.latest_version, without_v(tag));
  updater.expected_sha256[0] = 0;
  updater.asset_url[0] = 0;

  const char* search = text;
  char url[1024];
  while (const char* after = updater_json_string(search, "browser_download_url", url, sizeof url)) {
    if (ends_with(url, updater.asset_suffix)) {
      copy_text(updater.asset_url, sizeof updater.asset_url, url);
      // The digest belongs to the same asset: between the previous URL and this one.
      const char* d = search;
      while ((d = std::strstr(d, "\"digest\"")) != nullptr && d < after) {
        char value[80];
        if (updater_json_string(d, "digest", value, sizeof value) && std::strncmp(value, "sha256:", 7) == 0 &&
            std::strlen(value + 7) == 64) {
          for (int k = 0; k < 64; k++)
            updater.expected_sha256[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(value[7 + k])));
          updater.expected_sha256[64] = 0;
        }
        d++;
      }
      break;
    }
    search = after;
  }

  int order = updater_compare_versions(updater.latest_version, updater.current_version);
  if (order > 0) {
    if (updater.asset_url[0])
      publish(UPDATER_AVAILABLE);
    else
      updater_fail("the newest release has no package for this system");
  } else {
    publish(UPDATER_CURRENT);
  }
}

int updater_compare_versions(const char* a, const char* b) {
  int x[3], y[3];
  if (!read_version(a, x) || !read_version(b, y)) return -2;
  for (int k = 0; k < 3; k++)
    if (x[k] != y[k]) return x[k] > y[k] ? 1 : -1;
  return 0;
}
