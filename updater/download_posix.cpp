// The HTTPS GET with libcurl, the client everywhere but on Windows.
//
// libcurl is not linked into the program: it and the dozens of libraries it
// needs would be mapped and relocated before the program's first line at every
// start, while most runs never make a request. The first request loads it and
// takes its functions (by their names, with the types of the header the build
// saw); a program without it runs on and the updater says why it cannot.
#include <SDL.h>
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "updater/updater.h"

namespace {

// The functions of libcurl the updater calls, named as the library names them.
struct Curl {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_free) free;
};
Curl curl_api;
std::mutex curl_lock;
bool curl_loaded = false;  // set once, under curl_lock; the library then stays loaded
char curl_failure[sizeof(UpdaterService::https_library) + 64];

template <typename F>
bool take(void* library, F* slot, const char* name) {
  *slot = reinterpret_cast<F>(SDL_LoadFunction(library, name));
  return *slot != nullptr;
}

bool load_curl(const char* file) {
  void* library = SDL_LoadObject(file);
  if (!library) return false;
  Curl c{};
  bool all = take(library, &c.global_init, "curl_global_init") && take(library, &c.easy_init, "curl_easy_init") &&
             take(library, &c.easy_setopt, "curl_easy_setopt") && take(library, &c.easy_perform, "curl_easy_perform") &&
             take(library, &c.easy_getinfo, "curl_easy_getinfo") && take(library, &c.easy_cleanup, "curl_easy_cleanup") &&
             take(library, &c.slist_append, "curl_slist_append") &&
             take(library, &c.slist_free_all, "curl_slist_free_all") && take(library, &c.url, "curl_url") &&
             take(library, &c.url_set, "curl_url_set") && take(library, &c.url_get, "curl_url_get") &&
             take(library, &c.url_cleanup, "curl_url_cleanup") && take(library, &c.free, "curl_free");
  // The global set-up is made once, here, before any request, as libcurl asks.
  if (!all || c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    SDL_UnloadObject(library);
    return false;
  }
  curl_api = c;
  return true;
}

struct Transfer {
  UpdaterBody body;
  int failed;  // over the size limit or out of memory
  CURL* curl;
};

size_t take_chunk(char* chunk, size_t one, size_t count, void* user) {
  Transfer* transfer = static_cast<Transfer*>(user);
  curl_off_t length = -1;
  if (transfer->body.progress &&
      curl_api.easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
    transfer->body.length = static_cast<uint64_t>(length);
  if (!updater_body_append(&transfer->body, chunk, one * count)) {
    transfer->failed = 1;
    return 0;  // ends the transfer
  }
  return one * count;
}

// Only https, with a host and a path of the sizes the request allows.
int url_acceptable(const char* url) {
  CURLU* parts = curl_api.url();
  if (!parts) return 0;
  int ok = 0;
  char *scheme = nullptr, *host = nullptr, *path = nullptr, *query = nullptr;
  if (curl_api.url_set(parts, CURLUPART_URL, url, 0) == CURLUE_OK &&
      curl_api.url_get(parts, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_api.url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_api.url_get(parts, CURLUPART_PATH, &path, 0) == CURLUE_OK) {
    if (curl_api.url_get(parts, CURLUPART_QUERY, &query, 0) != CURLUE_OK) query = nullptr;
    size_t path_and_query = std::strlen(path) + (query ? 1 + std::strlen(query) : 0);
    ok = std::strcmp(scheme, "https") == 0 && std::strlen(host) <= UPDATER_MAX_HOST &&
         path_and_query <= UPDATER_MAX_PATH_AND_QUERY;
  }
  curl_api.free(scheme);
  curl_api.free(host);
  curl_api.free(path);
  curl_api.free(query);
  curl_api.url_cleanup(parts);
  return ok;
}

// The cause a libcurl result names. A CA file that cannot be read trusts no
// certificate, as on Windows.
UpdaterGetFailure failure_of(CURLcode result) {
  switch (result) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return UPDATER_GET_CERTIFICATE;
    case CURLE_OPERATION_TIMEDOUT:
      return UPDATER_GET_TOO_SLOW;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return UPDATER_GET_UNREACHABLE;
    default:
      return UPDATER_GET_FAILED;
  }
}

}  // namespace

const char* updater_https_load() {
  std::lock_guard<std::mutex> hold(curl_lock);
  if (curl_loaded) return nullptr;
  const char* file = updater_service.https_library;
  if (load_curl(file)) {
    curl_loaded = true;
    return nullptr;
  }
  std::snprintf(curl_failure, sizeof curl_failure, "the https library (%s) could not be loaded", file);
  return curl_failure;
}

uint8_t* updater_http_get(const char* url, size_t* size, int progress, size_t limit, UpdaterGetFailure* why) {
  *size = 0;
  *why = UPDATER_GET_FAILED;
  if (updater_https_load() || !url_acceptable(url)) return nullptr;
  CURL* curl = curl_api.easy_init();
  if (!curl) return nullptr;
  if (limit > UPDATER_MAX_BODY) limit = UPDATER_MAX_BODY;
  Transfer transfer = {{nullptr, 0, 0, limit, progress, 0}, 0, curl};
  curl_slist* headers = curl_api.slist_append(nullptr, "Accept: application/vnd.github+json, */*");
  int set = headers != nullptr;
  // The peer is always verified, and neither the request nor any redirect may leave https.
  set = set && curl_api.easy_setopt(curl, CURLOPT_URL, url) == CURLE_OK;
  set = set && curl_api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
  set = set && curl_api.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
  set = set && curl_api.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  set = set && curl_api.easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(UPDATER_MAX_REDIRECTS)) == CURLE_OK;
  set = set && curl_api.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  set = set && curl_api.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  // A CA file is the whole of the trust: libcurl's built-in CA folder (the
  // system's, /etc/ssl/certs on Debian) would still vouch for any server a
  // system root signed, so it is cleared. A TLS library without CA folders has
  // none to clear. The system's own store (CURLSSLOPT_NATIVE_CA) is never asked for.
  if (updater_service.ca_file[0]) {
    set = set && curl_api.easy_setopt(curl, CURLOPT_CAINFO, updater_service.ca_file) == CURLE_OK;
    CURLcode path = set ? curl_api.easy_setopt(curl, CURLOPT_CAPATH, static_cast<char*>(nullptr)) : CURLE_OK;
    set = set && (path == CURLE_OK || path == CURLE_NOT_BUILT_IN);
  }
  set = set && curl_api.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, UPDATER_CONNECT_TIMEOUT_S) == CURLE_OK;
  set = set &&
        curl_api.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, updater_service.stall_bytes_per_second) == CURLE_OK;
  set = set && curl_api.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, updater_service.stall_seconds) == CURLE_OK;
  set = set && curl_api.easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit)) == CURLE_OK;
  set = set && curl_api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;  // a worker thread: no alarm signals
  set = set && curl_api.easy_setopt(curl, CURLOPT_USERAGENT, "Ferrow-updater") == CURLE_OK;
  set = set && curl_api.easy_setopt(curl, CURLOPT_HTTPHEADER, headers) == CURLE_OK;
  set = set && curl_api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, take_chunk) == CURLE_OK;
  set = set && curl_api.easy_setopt(curl, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
  long code = 0;
  CURLcode result = set ? curl_api.easy_perform(curl) : CURLE_FAILED_INIT;
  int ok = result == CURLE_OK && !transfer.failed &&
           curl_api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code == 200;
  *why = ok ? UPDATER_GET_FAILED : failure_of(result);
  curl_api.easy_cleanup(curl);
  curl_api.slist_free_all(headers);
  return updater_body_finish(&transfer.body, ok, size);
}
