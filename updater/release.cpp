// The updater's record, its status, the check thread and the reading of the
// release description.
#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>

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

using Json = nlohmann::json;

// A release description nests four deep (release, assets, asset, uploader);
// far deeper is no release, and is not built in memory.
constexpr int MAX_DEPTH = 32;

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

// "sha256:" and 64 hexadecimal digits.
int is_sha256(const char* digest) {
  if (std::strncmp(digest, "sha256:", 7) != 0 || std::strlen(digest + 7) != 64) return 0;
  for (int k = 7; k < 71; k++)
    if (!std::isxdigit(static_cast<unsigned char>(digest[k]))) return 0;
  return 1;
}

// The string value of key in a JSON object into out: 0 when object is no
// object, the key is missing or no string, the text does not fit or holds a
// NUL (a "\u0000" would cut it short as a C text).
int string_of(const Json& object, const char* key, char* out, size_t size) {
  if (!object.is_object()) return 0;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return 0;
  const std::string& value = found->get_ref<const std::string&>();
  if (value.size() >= size || value.find('\0') != std::string::npos) return 0;
  std::memcpy(out, value.c_str(), value.size() + 1);
  return 1;
}

int check_thread(void*) {
  if (const char* why = updater_https_load()) {
    updater_fail(why, "https library not loaded");
    return 0;
  }
  char url[256];
  int n = std::snprintf(url, sizeof url, "https://%s/repos/%s/releases/latest", updater_service.api_host,
                        updater.repo);
  size_t size = 0;
  UpdaterGetFailure why = UPDATER_GET_FAILED;
  uint8_t* body = (n > 0 && static_cast<size_t>(n) < sizeof url)
                      ? updater_http_get(url, &size, 0, UPDATER_MAX_RELEASE, &why)
                      : nullptr;
  if (!body) {
    updater_fail_get("the newest release could not be looked up", why);
    return 0;
  }
  updater_parse_release(reinterpret_cast<const char*>(body), size);
  std::free(body);
  return 0;
}

// A package and the digest to check it by are known: a download can be tried.
int has_a_checked_package() { return updater.asset_url[0] && updater.expected_sha256[0]; }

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

void updater_fail(const char* message, const char* reason) {
  copy_text(updater.message, sizeof updater.message, message);
  copy_text(updater.reason, sizeof updater.reason, reason);
  updater.cause = UPDATER_GET_FAILED;
  publish(UPDATER_FAILED);
}

void updater_fail_because(const char* message, UpdaterGetFailure cause) {
  // The bar's cause of each UpdaterGetFailure.
  static const char* const REASONS[] = {"the server failed", "certificate refused", "server too slow",
                                        "server not reached"};
  const bool known = cause >= 0 && cause < static_cast<int>(sizeof REASONS / sizeof *REASONS);
  copy_text(updater.message, sizeof updater.message, message);
  copy_text(updater.reason, sizeof updater.reason, REASONS[known ? cause : 0]);
  updater.cause = known ? cause : UPDATER_GET_FAILED;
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
      return has_a_checked_package();
    default:
      return 0;
  }
}

UpdaterNotice updater_notice() {
  if (updater_status() != UPDATER_FAILED || has_a_checked_package()) return UPDATER_NOTICE_NONE;
  if (!updater.latest_version[0]) return UPDATER_NOTICE_NOT_LOOKED_UP;
  return updater.asset_url[0] ? UPDATER_NOTICE_UNCHECKABLE : UPDATER_NOTICE_NO_PACKAGE;
}

UpdaterGetFailure updater_cause() { return static_cast<UpdaterGetFailure>(updater.cause); }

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
    updater_fail("the repository is not owner/name", "repository not owner/name");
    return;
  }
  publish(UPDATER_CHECKING);
  if (!start_thread(check_thread, "updater check")) updater_fail("no thread for the check", "no thread");
}

void updater_start_download() {
  UpdaterStatus now = updater_status();
  if (now != UPDATER_AVAILABLE && !(now == UPDATER_FAILED && has_a_checked_package())) return;
  updater.percent.store(0, std::memory_order_release);
  publish(UPDATER_DOWNLOADING);
  if (!start_thread(download_thread, "updater download")) updater_fail("no thread for the download", "no thread");
}

void updater_parse_release(const char* text, size_t size) {
  // Nesting past MAX_DEPTH is not kept as it is read, and refuses the
  // description; so does a NUL, where the reader would end the text.
  bool too_deep = false;
  const Json release =
      size > UPDATER_MAX_RELEASE || std::memchr(text, 0, size)
          ? Json(Json::value_t::discarded)
          : Json::parse(
                text, text + size,
                [&too_deep](int depth, Json::parse_event_t, Json&) {
                  if (depth > MAX_DEPTH) too_deep = true;
                  return depth <= MAX_DEPTH;
                },
                false);
  if (release.is_discarded() || too_deep || !release.is_object()) {
    updater_fail("the newest release could not be looked up", "release not readable");
    return;
  }
  char tag[32];
  if (!string_of(release, "tag_name", tag, sizeof tag)) {
    updater_fail("the newest release has no version", "release has no version");
    return;
  }
  copy_text(updater.latest_version, sizeof updater.latest_version, without_v(tag));
  updater.expected_sha256[0] = 0;
  updater.asset_url[0] = 0;

  // The first asset whose URL ends in this system's suffix, and that asset's own digest.
  const auto assets = release.find("assets");
  if (assets != release.end() && assets->is_array()) {
    for (const Json& asset : *assets) {
      char url[sizeof updater.asset_url];
      if (!string_of(asset, "browser_download_url", url, sizeof url) || !ends_with(url, updater.asset_suffix)) continue;
      copy_text(updater.asset_url, sizeof updater.asset_url, url);
      char digest[80];
      if (string_of(asset, "digest", digest, sizeof digest) && is_sha256(digest))
        for (int k = 0; k <= 64; k++)
          updater.expected_sha256[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(digest[7 + k])));
      break;
    }
  }

  int order = updater_compare_versions(updater.latest_version, updater.current_version);
  if (order <= 0)
    publish(UPDATER_CURRENT);
  else if (!updater.asset_url[0])
    updater_fail("the newest release has no package for this system", "no package for this system");
  else if (!updater.expected_sha256[0])
    // Without a digest its package could be anything: it is not offered.
    updater_fail("the newest release cannot be checked (it publishes no SHA-256 for its package)",
                 "release cannot be checked");
  else
    publish(UPDATER_AVAILABLE);
}

int updater_compare_versions(const char* a, const char* b) {
  int x[3], y[3];
  if (!read_version(a, x) || !read_version(b, y)) return -2;
  for (int k = 0; k < 3; k++)
    if (x[k] != y[k]) return x[k] > y[k] ? 1 : -1;
  return 0;
}
