// The download thread (fetch the package, check its SHA-256 against the
// release's, unpack it, a failed staging said by its cause) and the body
// buffer that both HTTPS clients fill: download_posix.cpp (libcurl) and
// download_windows.cpp (WinHTTP).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file_info.h"
#include "platform/update_files.h"
#include "updater/sha256.h"
#include "updater/updater.h"

int updater_body_append(UpdaterBody* body, const void* chunk, size_t n) {
  if (n > body->limit - body->size) return 0;
  size_t need = body->size + n;
  if (need > body->capacity) {
    size_t capacity = need <= body->limit / 2 ? need * 2 : body->limit;
    uint8_t* grown = static_cast<uint8_t*>(std::realloc(body->data, capacity));
    if (!grown) return 0;
    body->data = grown;
    body->capacity = capacity;
  }
  std::memcpy(body->data + body->size, chunk, n);
  body->size = need;
  if (body->progress && body->length > 0) {
    uint64_t percent = static_cast<uint64_t>(body->size) * 100 / body->length;
    updater.percent.store(percent > 100 ? 100 : static_cast<int32_t>(percent), std::memory_order_release);
  }
  return 1;
}

uint8_t* updater_body_finish(UpdaterBody* body, int ok, size_t* size) {
  *size = 0;
  if (!ok || body->size == 0) {
    std::free(body->data);
    body->data = nullptr;
    return nullptr;
  }
  *size = body->size;
  return body->data;
}

void updater_fail_get(const char* what, UpdaterGetFailure why) {
  static const char* const CAUSES[] = {"", " (the server's certificate was refused)", " (the server was too slow)",
                                       " (the server could not be reached)"};
  const bool known = why >= 0 && why < static_cast<int>(sizeof CAUSES / sizeof *CAUSES);
  char message[sizeof updater.message];
  std::snprintf(message, sizeof message, "%s%s", what, known ? CAUSES[why] : "");
  updater_fail_because(message, known ? why : UPDATER_GET_FAILED);
}

void updater_download_thread() {
  // A release without a digest is never taken (the package could be anything),
  // so it is not fetched either.
  if (!updater.expected_sha256[0]) {
    updater_fail("the release publishes no SHA-256 for its package", "release cannot be checked");
    return;
  }
  if (const char* why = updater_https_load()) {
    updater_fail(why, "https library not loaded");
    return;
  }
  size_t size = 0;
  UpdaterGetFailure why = UPDATER_GET_FAILED;
  uint8_t* package = updater_http_get(updater.asset_url, &size, 1, UPDATER_MAX_BODY, &why);
  if (!package) {
    updater_fail_get("the download failed", why);
    return;
  }
  char digest[65];
  sha256_hex(package, size, digest);
  if (std::strcmp(digest, updater.expected_sha256) != 0) {
    std::free(package);
    updater_fail("the download was damaged (its SHA-256 is not the release's)", "download damaged");
    return;
  }
  updater_stage_package(package, size);
  std::free(package);
}

namespace {

// Why the staging stopped, reason its updater.staging_error: the package
// itself, update_new not being a folder of the program's own, or the system's
// answer to a write in it.
void fail_staging(int reason) {
  if (!reason) {
    updater_fail("the package could not be unpacked", "package not unpacked");
    return;
  }
  char staging[UPDATER_MAX_PATH];
  std::snprintf(staging, sizeof staging, "%s%s", updater.base_path, UPDATE_STAGING);
  staging[std::strlen(staging) - 1] = 0;  // the folder's own entry, without its "/"
  // Nothing is staged through a link, and nothing the player made there is taken away.
  if (platform_entry_exists(staging) && !platform_is_real_folder(staging)) {
    updater_fail("the package could not be unpacked: update_new is not a folder of the program's",
                 platform_is_folder(staging) ? "update_new is a link" : "update_new is not a folder");
    return;
  }
  std::strcat(staging, "/");
  updater_fail_writing("the package could not be unpacked", staging, reason);
}

}  // namespace

void updater_fail_writing(const char* what, const char* path, int reason) {
  char detail[UPDATER_MAX_PATH + 64];
  const char* cause = message_write_cause(path, reason, detail, sizeof detail);
  char message[sizeof updater.message];
  // The folder that refused is path's own or, where that could not be made, the nearest one above it.
  if (cause == MESSAGE_FOLDER_READ_ONLY)
    std::snprintf(message, sizeof message, "%.110s: %s cannot be written", what,
                  platform_folder_writable(updater.base_path) == PLATFORM_READ_ONLY ? "the program's folder"
                                                                                  : "a folder of the program's");
  else
    std::snprintf(message, sizeof message, "%.110s: %.40s", what, std::strerror(reason));
  // Lower case as every cause the updater keeps; the bar shows it upper case.
  char lower[sizeof updater.reason];
  size_t n = 0;
  for (; cause[n] && n + 1 < sizeof lower; n++)
    lower[n] = cause[n] >= 'A' && cause[n] <= 'Z' ? static_cast<char>(cause[n] - 'A' + 'a') : cause[n];
  lower[n] = 0;
  updater_fail(message, lower);
}

int updater_stage_package(const uint8_t* package, size_t size) {
  // The staging is this copy's from here to the end of the install: another
  // copy's, under way in the same folder, is left as it is.
  const UpdaterLockResult locked = updater_lock();
  if (locked != UPDATER_LOCK_TAKEN) {
    updater_fail_lock(locked, errno);
    return 0;
  }
  if (!updater_unpack(package, size)) {
    updater_unlock();
    fail_staging(updater.staging_error);
    return 0;
  }
  updater.status.store(UPDATER_READY, std::memory_order_release);
  return 1;
}
