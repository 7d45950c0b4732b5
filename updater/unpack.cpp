// Unpacking a package into update_new/: the zip and gzip-compressed tar
// readers, the staging of each file under a checked name, and the clean-up
// of a staging. Every size and offset read from an archive is checked against
// the bytes that are really there before it is used.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "board/inflate.h"
#include "platform/file_info.h"
#include "platform/platform.h"
#include "platform/update_files.h"
#include "updater/updater.h"

namespace {

constexpr size_t ZIP_EOCD = 22;
constexpr size_t ZIP_CENTRAL = 46;
constexpr size_t ZIP_LOCAL = 30;
constexpr size_t ZIP_MAX_COMMENT = 65536;
constexpr size_t TAR_BLOCK = 512;

uint32_t le16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

// 1 when the n bytes from offset lie within size, without overflow.
int fits(size_t size, size_t offset, size_t n) { return offset <= size && n <= size - offset; }

// base_path + prefix + name, in the system's own separators below base_path; 0 when it does not fit.
int staged_path(char* out, size_t size, const char* name) {
  int n = std::snprintf(out, size, "%s%s%s", updater.base_path, UPDATE_STAGING, name);
  if (n <= 0 || static_cast<size_t>(n) >= size) return 0;
  platform_use_separator(out + std::strlen(updater.base_path));
  return 1;
}

// A ".." component: two points at the start or after a "/", then the end or a "/".
int climbs_out(const char* name) {
  for (const char* p = name; (p = std::strstr(p, "..")) != nullptr; p++)
    if ((p == name || p[-1] == '/') && (p[2] == 0 || p[2] == '/')) return 1;
  return 0;
}

// The name as a file system resolves it below a folder, into out (at least
// as long as name): "/" for a backslash, no empty and no "." components. A
// leading separator stays (an absolute name, which the callers refuse), and a
// name that ends in a separator or in "." names a folder and ends in "/".
void normal_name(const char* name, char* out) {
  size_t o = 0;
  if (*name == '/' || *name == '\\') out[o++] = '/';
  int folder = 1;  // so far: nothing, a separator or "." last
  for (const char* p = name; *p;) {
    size_t n = std::strcspn(p, "/\\");
    if (n == 0) {
      p++;
      folder = 1;
      continue;
    }
    folder = n == 1 && p[0] == '.';
    if (!folder) {
      if (o > 0 && out[o - 1] != '/') out[o++] = '/';
      std::memcpy(out + o, p, n);
      o += n;
    }
    p += n;
  }
  if (folder && o > 0 && out[o - 1] != '/') out[o++] = '/';
  out[o] = 0;
}

// Where along path the folders below the program's folder stop being folders
// of their own (missing, a file, or a link that would carry a write elsewhere):
// the length of the path up to the first such, or the whole folder part.
size_t real_folders_end(const char* path) {
  char folder[UPDATER_MAX_PATH + 1];
  size_t n = std::strlen(path);
  size_t start = std::strlen(updater.base_path);
  if (n > UPDATER_MAX_PATH || n < start) return start;
  for (size_t k = start; k < n; k++) {
    if (path[k] != '/' && path[k] != '\\') continue;
    std::memcpy(folder, path, k);
    folder[k] = 0;
    if (!platform_is_real_folder(folder)) return k;
  }
  return n;
}

// Removes the folders along path that are left empty, deepest first, as long as
// they lie below the program's folder; never below a link.
void remove_emptied_folders(char* path) {
  size_t base = std::strlen(updater.base_path);
  path[real_folders_end(path)] = 0;
  for (char* slash = std::strrchr(path, PLATFORM_SEPARATOR); slash && static_cast<size_t>(slash - path) > base;
       slash = std::strrchr(path, PLATFORM_SEPARATOR)) {
    *slash = 0;
    if (!platform_remove_folder(path)) break;
  }
}

int inflate_exactly(const uint8_t* src, size_t n, uint8_t* dst, size_t expected) {
  // inflate_raw never writes more than the capacity, so one spare byte tells a longer stream apart.
  int got = inflate_raw(src, n, dst, expected + 1);
  return got >= 0 && static_cast<size_t>(got) == expected;
}

// The end-of-central-directory record: at its place without a comment, else
// searched back over a comment of at most 65536 bytes.
const uint8_t* find_zip_end(const uint8_t* data, size_t n) {
  static const uint8_t SIG[4] = {0x50, 0x4B, 0x05, 0x06};
  size_t last = n - ZIP_EOCD;
  size_t first = last > ZIP_MAX_COMMENT ? last - ZIP_MAX_COMMENT : 0;
  for (size_t at = last + 1; at-- > first;)
    if (std::memcmp(data + at, SIG, 4) == 0) return data + at;
  return nullptr;
}

// One zip member's bytes, uncompressed into a new buffer (caller frees); NULL when damaged.
uint8_t* zip_member(const uint8_t* data, size_t n, const uint8_t* central, size_t* out_size) {
  uint32_t flags = le16(central + 8), method = le16(central + 10);
  size_t packed = le32(central + 20), size = le32(central + 24), local = le32(central + 42);
  if (flags & 1) return nullptr;  // encrypted
  if (!fits(n, local, ZIP_LOCAL) || le32(data + local) != 0x04034B50) return nullptr;
  size_t start = local + ZIP_LOCAL + le16(data + local + 26) + le16(data + local + 28);
  if (!fits(n, start, packed) || size > UPDATER_MAX_BODY) return nullptr;
  if (method != 0 && method != 8) return nullptr;
  if (method == 0 && packed != size) return nullptr;
  uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size + 1));
  if (!bytes) return nullptr;
  if (method == 0) {
    if (size) std::memcpy(bytes, data + start, size);
  } else if (!inflate_exactly(data + start, packed, bytes, size)) {
    std::free(bytes);
    return nullptr;
  }
  *out_size = size;
  return bytes;
}

// An octal number of at most 12 characters, up to the first that is not 0-7.
size_t tar_octal(const uint8_t* p) {
  size_t v = 0;
  for (int k = 0; k < 12 && p[k] >= '0' && p[k] <= '7'; k++) v = v * 8 + (p[k] - '0');
  return v;
}

// A pax header's "path=" record, if any, into name (up to its size - 1
// characters); 0 when the path holds a NUL, which would hide the rest of it.
int tar_pax_path(const uint8_t* p, size_t n, char* name, size_t size) {
  size_t at = 0;
  while (at < n) {
    size_t length = 0, digits = 0;
    while (at + digits < n && digits < 10 && p[at + digits] >= '0' && p[at + digits] <= '9')
      length = length * 10 + (p[at + digits++] - '0');
    if (length == 0 || length > n - at || digits + 2 > length) return 1;
    const uint8_t* key = p + at + digits + 1;
    size_t key_length = length - digits - 1;  // through the line feed
    if (key_length > 5 && std::memcmp(key, "path=", 5) == 0) {
      size_t value = key_length - 5 - (key[key_length - 1] == '\n');
      if (std::memchr(key + 5, 0, value)) return 0;
      if (value >= size) value = size - 1;
      std::memcpy(name, key + 5, value);
      name[value] = 0;
    }
    at += length;
  }
  return 1;
}

// key is a name as Windows compares it (updater_name_key), user one of the
// user's names in that form: a package cannot tell which system it lands on.
int name_has(const char* key, const char* user) {
  size_t n = std::strlen(user);
  // A folder: anything in it, or the folder's name itself.
  if (user[n - 1] == '/') return std::strncmp(key, user, n) == 0 || (std::strncmp(key, user, n - 1) == 0 && !key[n - 1]);
  return std::strcmp(key, user) == 0;
}

// 1 when the name (as Windows compares it) is a folder along the other name.
int is_folder_of(const char* key, const char* other) {
  size_t n = std::strlen(key);
  return std::strncmp(key, other, n) == 0 && other[n] == '/';
}

// 1 when a name part has the shape of a short name that Windows makes for a
// long one and opens as that file: at most 8 characters holding "~" and a
// digit, then at most one dot and 3 characters ("VOSTRE~1.INI", "DOCS~2").
// "changes~2024.txt" or "zlib~1.2.13.txt" cannot be short names.
int is_short_name(const char* part, size_t n) {
  const char* dot = static_cast<const char*>(std::memchr(part, '.', n));
  size_t stem = dot ? static_cast<size_t>(dot - part) : n;
  if (dot && std::memchr(dot + 1, '.', n - stem - 1)) return 0;
  // Characters, not bytes: a UTF-8 sequence is one.
  auto characters = [](const char* p, size_t length) {
    size_t count = 0;
    for (size_t k = 0; k < length; k++) count += (static_cast<unsigned char>(p[k]) & 0xC0) != 0x80;
    return count;
  };
  if (characters(part, stem) > 8 || (dot && characters(dot + 1, n - stem - 1) > 3)) return 0;
  for (size_t k = 0; k + 1 < stem; k++)
    if (part[k] == '~' && part[k + 1] >= '0' && part[k + 1] <= '9') return 1;
  return 0;
}

// 1 when Windows would open a name part as another file or a device: it drops
// trailing dots and spaces ("vostrelan.ini." is vostrelan.ini), reads a
// short name as the long one it may stand for, and takes a device name with
// any extension as the device. The same package is refused on every system,
// so that a release cannot mean one thing on one of them.
int part_is_alias(const char* part, size_t n) {
  if (part[n - 1] == '.' || part[n - 1] == ' ' || is_short_name(part, n)) return 1;
  // Windows compares the part up to its first dot, spaces before that dot dropped.
  size_t stem = 0;
  while (stem < n && part[stem] != '.') stem++;
  while (stem > 0 && part[stem - 1] == ' ') stem--;
  static const char* const DEVICES[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : DEVICES)
    if (stem == std::strlen(device) && strncasecmp(part, device, stem) == 0) return 1;
  // COM0-9 and LPT0-9, and the superscript one, two and three (UTF-8) that Windows also reads as ports.
  if (stem < 4 || (strncasecmp(part, "COM", 3) != 0 && strncasecmp(part, "LPT", 3) != 0)) return 0;
  const char* digit = part + 3;
  if (stem == 4) return digit[0] >= '0' && digit[0] <= '9';
  return stem == 5 && digit[0] == '\xC2' && (digit[1] == '\xB9' || digit[1] == '\xB2' || digit[1] == '\xB3');
}

}  // namespace

int updater_name_is_alias(const char* rel) {
  for (const char* p = rel; *p;) {
    size_t n = std::strcspn(p, "/\\");
    if (n > 0 && part_is_alias(p, n)) return 1;
    p += n + (p[n] != 0);
  }
  return 0;
}

int updater_name_is_users(const char* rel) {
  static const char* const USERS[] = {"vostrelan.ini", "vostrelan.hi", "update_old.txt", "update_journal.txt",
                                      "update_lock",   "rom/",         "states/",        "replays/",
                                      "update_new/"};
  char normal[UPDATER_MAX_PATH], key[UPDATER_MAX_KEY];
  if (std::strlen(rel) >= sizeof normal) return 1;
  normal_name(rel, normal);
  if (!updater_name_key(normal, key, sizeof key)) return 1;
  for (const char* user : USERS)
    if (name_has(key, user)) return 1;
  return 0;
}

int updater_make_folders(const char* path) {
  char folder[UPDATER_MAX_PATH + 1];
  size_t n = std::strlen(path);
  size_t start = std::strlen(updater.base_path);
  // Only below the program's folder, and never climbing out of it.
  errno = EINVAL;
  if (n > UPDATER_MAX_PATH || n < start || std::strncmp(path, updater.base_path, start) != 0) return 0;
  for (size_t k = start; k < n; k++) {
    if (path[k] != '/' && path[k] != '\\') continue;
    size_t part = k;
    while (part > start && path[part - 1] != '/' && path[part - 1] != '\\') part--;
    // No name of the package holds a ":"; on Windows it would name a drive or a file's stream.
    if ((k - part == 2 && path[part] == '.' && path[part + 1] == '.') || std::memchr(path + part, ':', k - part)) {
      errno = EINVAL;
      return 0;
    }
    std::memcpy(folder, path, k);
    folder[k] = 0;
    // Checked before going deeper, so that nothing is made through a link.
    const int reason = platform_make_folder(folder) ? ENOENT : errno;
    if (platform_is_real_folder(folder)) continue;
    // Not made, the system's answer is the cause (a full disk, a read-only
    // medium); what stands under the name is no folder of the program's: a
    // link to a folder, or something that is not a folder at all.
    errno = !platform_entry_exists(folder) ? reason : platform_is_folder(folder) ? ELOOP : ENOTDIR;
    return 0;
  }
  return 1;
}

namespace {

// Removes a folder and all in it, never through a link (a link is removed
// itself where the system allows, else left); depth bounded by the path's size.
void remove_tree(char* path, size_t size) {
  struct Names {
    char (*names)[256];
    int count;
  };
  Names found{static_cast<char(*)[256]>(std::calloc(UPDATER_MAX_FILES, 256)), 0};
  if (!found.names) return;
  // Listed first, removed after: a folder is not changed while it is read.
  platform_list_entries(
      path,
      [](const char* name, void* user) {
        Names* list = static_cast<Names*>(user);
        if (list->count < UPDATER_MAX_FILES && std::strlen(name) < 256) std::strcpy(list->names[list->count++], name);
      },
      &found);
  size_t length = std::strlen(path);
  for (int k = 0; k < found.count; k++) {
    if (!fits(size, length + 1, std::strlen(found.names[k]) + 1)) continue;
    path[length] = PLATFORM_SEPARATOR;
    std::strcpy(path + length + 1, found.names[k]);
    if (platform_is_real_folder(path))
      remove_tree(path, size);
    else
      platform_delete_file(path);
    path[length] = 0;
  }
  std::free(found.names);
  platform_remove_folder(path);
}

}  // namespace

void updater_remove_staging() {
  char path[UPDATER_MAX_PATH];
  if (!staged_path(path, sizeof path, "")) return;
  size_t n = std::strlen(path);
  if (n > 0 && path[n - 1] == PLATFORM_SEPARATOR) path[n - 1] = 0;
  if (platform_is_real_folder(path)) remove_tree(path, sizeof path);
}

void updater_free_staged() {
  for (int k = 0; k < updater.staged_count; k++) std::free(updater.staged[k]);
  updater.staged_count = 0;
  updater.staged_bytes = 0;
  updater.top_folder_length = 0;
}

void updater_clear_staging() {
  char path[UPDATER_MAX_PATH];
  for (int k = 0; k < updater.staged_count; k++) {
    if (!staged_path(path, sizeof path, updater.staged[k])) continue;
    if (real_folders_end(path) == std::strlen(path)) platform_delete_file(path);
    remove_emptied_folders(path);
  }
}

int updater_stage_file(const char* name, const uint8_t* data, size_t size) {
  if (std::strlen(name) > UPDATER_MAX_NAME) return 0;  // a cut name would be another file's
  // Every check below sees the name as the file system will: "pkg/./x" is "pkg/x".
  char rel[UPDATER_MAX_NAME + 1];
  normal_name(name, rel);
  if (!rel[0] || rel[std::strlen(rel) - 1] == '/') return 1;  // a folder
  if (rel[0] == '/' || std::strchr(rel, ':') || climbs_out(rel) || updater_name_is_alias(rel)) return 0;
  // Control characters (a line feed would split the name in update_old.txt),
  // the characters Windows makes no name of, and bytes that are no UTF-8.
  for (const char* p = rel; *p; p++)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F || std::strchr("<>\"|?*", *p)) return 0;
  if (!updater_name_is_utf8(rel)) return 0;
  if (updater.staged_count >= UPDATER_MAX_FILES) return 0;
  if (size > UPDATER_MAX_BODY || size > UPDATER_MAX_TOTAL - updater.staged_bytes) return 0;
  char key[UPDATER_MAX_KEY], other[UPDATER_MAX_KEY];
  if (!updater_name_key(rel, key, sizeof key)) return 0;
  for (int k = 0; k < updater.staged_count; k++) {
    if (!updater_name_key(updater.staged[k], other, sizeof other)) return 0;
    // One file twice (which one would be meant?), or a file where another one's folder goes.
    if (std::strcmp(key, other) == 0 || is_folder_of(key, other) || is_folder_of(other, key)) return 0;
  }
  char path[UPDATER_MAX_PATH];
  if (!staged_path(path, sizeof path, rel)) return 0;
  // The name is kept first: a file written but not listed would outlive the staging.
  char* kept = strdup(rel);
  if (!kept) return 0;
  if (!updater_make_folders(path) || !platform_write_new_file(path, data, size)) {
    updater.staging_error = errno;
    // The folders made for it go too: a refused package leaves nothing behind, even on a full disk.
    remove_emptied_folders(path);
    std::free(kept);
    return 0;
  }
  updater.staged[updater.staged_count++] = kept;
  updater.staged_bytes += size;
  return 1;
}

int updater_unzip(const uint8_t* data, size_t n) {
  if (n < ZIP_EOCD) return 0;
  const uint8_t* end = find_zip_end(data, n);
  if (!end) return 0;
  size_t count = le16(end + 10);
  size_t at = le32(end + 16);
  for (size_t entry = 0; entry < count; entry++) {
    if (!fits(n, at, ZIP_CENTRAL) || le32(data + at) != 0x02014B50) return 0;
    const uint8_t* central = data + at;
    size_t name_length = le16(central + 28);
    size_t next_length = name_length + le16(central + 30) + le16(central + 32);
    if (name_length > UPDATER_MAX_NAME || !fits(n, at + ZIP_CENTRAL, name_length)) return 0;
    char name[UPDATER_MAX_NAME + 1];
    std::memcpy(name, central + ZIP_CENTRAL, name_length);
    name[name_length] = 0;
    if (std::strlen(name) != name_length) return 0;  // a NUL inside the name
    char last = name_length ? name[name_length - 1] : '/';
    if (last != '/' && last != '\\') {
      size_t size = 0;
      uint8_t* bytes = zip_member(data, n, central, &size);
      if (!bytes) return 0;
      int staged = updater_stage_file(name, bytes, size);
      std::free(bytes);
      if (!staged) return 0;
    }
    at += ZIP_CENTRAL + next_length;
  }
  return 1;
}

int updater_untar(const uint8_t* data, size_t n) {
  char pending[UPDATER_MAX_NAME + 2] = "";  // one more than a name may hold, so a longer one is refused
  size_t at = 0;
  while (fits(n, at, TAR_BLOCK)) {
    const uint8_t* header = data + at;
    if (header[0] == 0) return 1;
    size_t size = tar_octal(header + 124);
    if (size > n - at - TAR_BLOCK) return 0;
    const uint8_t* body = header + TAR_BLOCK;
    char name[UPDATER_MAX_NAME + 2];
    if (pending[0]) {
      std::memcpy(name, pending, sizeof name);
      pending[0] = 0;
    } else if (std::memcmp(header + 257, "ustar", 5) == 0 && header[345]) {
      std::snprintf(name, sizeof name, "%.155s/%.100s", reinterpret_cast<const char*>(header + 345),
                    reinterpret_cast<const char*>(header));
    } else {
      std::snprintf(name, sizeof name, "%.100s", reinterpret_cast<const char*>(header));
    }
    switch (header[156]) {
      case 0:
      case '0': {
        const int count = updater.staged_count;
        if (!updater_stage_file(name, body, size)) return 0;
        // The package's run bit goes with the file: a program that replaces a
        // link, whose own mode says nothing, still runs.
        char path[UPDATER_MAX_PATH];
        if (updater.staged_count > count && (tar_octal(header + 100) & 0111) &&
            (!staged_path(path, sizeof path, updater.staged[count]) || !platform_make_runnable(path)))
          return 0;
        break;
      }
      case 'L': {
        size_t take = size < sizeof pending - 1 ? size : sizeof pending - 1;
        std::memcpy(pending, body, take);
        pending[take] = 0;
        break;
      }
      case 'x':
        if (!tar_pax_path(body, size, pending, sizeof pending)) return 0;
        break;
      default:
        break;  // folders, links and global headers are not files of the package
    }
    at += TAR_BLOCK + (size + TAR_BLOCK - 1) / TAR_BLOCK * TAR_BLOCK;
  }
  return 1;
}

namespace {

// A gzip member (RFC 1952) with DEFLATE inside, unpacked as a tar.
int gunzip_tar(const uint8_t* data, size_t n) {
  uint8_t flags = data[3];
  size_t at = 10;
  if (flags & 4) at = 12 + le16(data + 10);
  for (uint8_t text_flag : {uint8_t{8}, uint8_t{16}}) {
    if (!(flags & text_flag)) continue;
    while (at < n && data[at]) at++;
    at++;
  }
  if (flags & 2) at += 2;
  if (at > n || n - at < 8) return 0;
  size_t size = le32(data + n - 4);
  if (size < 1 || size > UPDATER_MAX_BODY) return 0;
  uint8_t* tar = static_cast<uint8_t*>(std::malloc(size + 1));
  if (!tar) return 0;
  int ok = inflate_exactly(data + at, n - at - 8, tar, size) && updater_untar(tar, size);
  std::free(tar);
  return ok;
}

void find_top_folder() {
  const char* first = updater.staged[0];
  const char* slash = std::strchr(first, '/');
  if (!slash) return;
  size_t length = static_cast<size_t>(slash - first) + 1;
  for (int k = 1; k < updater.staged_count; k++)
    if (std::strncmp(updater.staged[k], first, length) != 0) return;
  updater.top_folder_length = length;
}

}  // namespace

int updater_unpack(const uint8_t* data, size_t n) {
  updater_clear_staging();
  updater_free_staged();
  updater.staging_error = 0;
  int ok = 0;
  if (n >= 4 && data[0] == 0x50 && data[1] == 0x4B && data[2] == 0x03 && data[3] == 0x04)
    ok = updater_unzip(data, n);
  else if (n > 17 && data[0] == 0x1F && data[1] == 0x8B && data[2] == 0x08)
    ok = gunzip_tar(data, n);
  if (ok && updater.staged_count > 0) {
    // Whether a file of it would replace one of the player's is told at the
    // install, which names the file and sees the folder as it then is.
    find_top_folder();
    return 1;
  }
  // Nothing of a refused package stays behind.
  updater_clear_staging();
  updater_free_staged();
  return 0;
}
