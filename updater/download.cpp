// The HTTPS GET (libcurl) and the download thread: fetch the package, check
// its SHA-256 against the release's, unpack it.
#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "updater/sha256.h"
#include "updater/updater.h"

namespace {

constexpr long MAX_REDIRECTS = 5;
constexpr long CONNECT_TIMEOUT_S = 20;
// A transfer slower than 100 bytes a second for 60 seconds is given up.
constexpr long LOW_SPEED_BYTES = 100;
constexpr long LOW_SPEED_TIME_S = 60;
constexpr size_t MAX_HOST = 256;
constexpr size_t MAX_PATH_AND_QUERY = 1100;

struct Body {
  uint8_t* data;
  size_t size;
  size_t capacity;
  int failed;  // over the size limit or out of memory
  int progress;
  CURL* curl;
};

size_t take_chunk(char* chunk, size_t one, size_t count, void* user) {
  Body* body = static_cast<Body*>(user);
  size_t n = one * count;
  if (n > UPDATER_MAX_BODY - body->size) {
    body->failed = 1;
    return 0;  // ends the transfer
  }
  size_t need = body->size + n;
  if (need > body->capacity) {
    size_t capacity = need <= UPDATER_MAX_BODY / 2 ? need * 2 : UPDATER_MAX_BODY;
    uint8_t* grown = static_cast<uint8_t*>(std::realloc(body->data, capacity));
    if (!grown) {
      body->failed = 1;
      return 0;
    }
    body->data = grown;
    body->capacity = capacity;
  }
  std::memcpy(body->data + body->size, chunk, n);
  body->size = need;
  curl_off_t length = -1;
  if (body->progress && curl_easy_getinfo(body->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length > 0) {
    uint64_t percent = static_cast<uint64_t>(body->size) * 100 / static_cast<uint64_t>(length);
    updater.percent.store(percent > 100 ? 100 : static_cast<int32_t>(percent), std::memory_order_release);
  }
  return n;
}

// Only https, with a host and a path of the sizes the request allows.
int url_acceptable(const char* url) {
  CURLU* parts = curl_url();
  if (!parts) return 0;
  int ok = 0;
  char *scheme = nullptr, *host = nullptr, *path = nullptr, *query = nullptr;
  if (curl_url_set(parts, CURLUPART_URL, url, 0) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_PATH, &path, 0) == CURLUE_OK) {
    if (curl_url_get(parts, CURLUPART_QUERY, &query, 0) != CURLUE_OK) query = nullptr;
    size_t path_and_query = std::strlen(path) + (query ? 1 + std::strlen(query) : 0);
    ok = std::strcmp(scheme, "https") == 0 && std::strlen(host) <= MAX_HOST &&
         path_and_query <= MAX_PATH_AND_QUERY;
  }
  curl_free(scheme);
  curl_free(host);
  curl_free(path);
  curl_free(query);
  curl_url_cleanup(parts);
  return ok;
}

std::once_flag curl_ready;

}  // namespace

uint8_t* updater_http_get(const char* url, size_t* size, int progress) {
  *size = 0;
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (!url_acceptable(url)) return nullptr;
  CURL* curl = curl_easy_init();
  if (!curl) return nullptr;
  Body body = {nullptr, 0, 0, 0, progress, curl};
  curl_slist* headers = curl_slist_append(nullptr, "Accept: application/vnd.github+json, */*");
  int set = headers != nullptr;
  // The peer is always verified, and neither the request nor any redirect may leave https.
  set = set && curl_easy_setopt(curl, CURLOPT_URL, url) == CURLE_OK;
  set = set && curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
  set = set && curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
  set = set && curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  set = set && curl_easy_setopt(curl, CURLOPT_MAXREDIRS, MAX_REDIRECTS) == CURLE_OK;
  set = set && curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  set = set && curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  if (updater_service.ca_file[0]) set = set && curl_easy_setopt(curl, CURLOPT_CAINFO, updater_service.ca_file) == CURLE_OK;
  set = set && curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, CONNECT_TIMEOUT_S) == CURLE_OK;
  set = set && curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, LOW_SPEED_BYTES) == CURLE_OK;
  set = set && curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, LOW_SPEED_TIME_S) == CURLE_OK;
  set = set && curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(UPDATER_MAX_BODY)) == CURLE_OK;
  set = set && curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;  // a worker thread: no alarm signals
  set = set && curl_easy_setopt(curl, CURLOPT_USERAGENT, "Ferrow-updater") == CURLE_OK;
  set = set && curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers) == CURLE_OK;
  set = set && curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, take_chunk) == CURLE_OK;
  set = set && curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body) == CURLE_OK;
  long code = 0;
  int ok = set && curl_easy_perform(curl) == CURLE_OK && !body.failed &&
           curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code == 200 && body.size > 0;
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);
  if (!ok) {
    std::free(body.data);
    return nullptr;
  }
  *size = body.size;
  return body.data;
}

void updater_download_thread() {
  size_t size = 0;
  uint8_t* package = updater_http_get(updater.asset_url, &size, 1);
  if (!package) {
    updater_fail("the download failed");
    return;
  }
  char digest[65];
  sha256_hex(package, size, digest);
  // A release without a digest is never taken: the package could be anything.
  if (!updater.expected_sha256[0] || std::strcmp(digest, updater.expected_sha256) != 0) {
    std::free(package);
    updater_fail("the download was damaged (its SHA-256 is not the release's)");
    return;
  }
  int unpacked = updater_unpack(package, size);
  std::free(package);
  if (!unpacked) {
    updater_fail("the package could not be unpacked");
    return;
  }
  updater.status.store(UPDATER_READY, std::memory_order_release);
}
