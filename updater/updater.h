// Updater: looks up the newest release of the program on the release service
// at start (a worker thread, so the game starts at once), downloads its package
// when the player asks for it (a second worker thread), checks it against the
// SHA-256 digest the release publishes, unpacks it into update_new/ beside the
// program, and on the main thread puts the new files in place of the old ones
// (each replaced file kept as a ".old" copy listed in update_old.txt, rolled
// back when a move fails) and starts the new program at exit. The next start
// deletes the ".old" copies. It replaces only the program's own files, which
// the list each package carries names, and adds files only where nothing
// stands: all else in the program's folder is the player's.
//
// Owns the one record `updater`. Threads: the check and the download workers
// are detached and never run at the same time; each writes the texts it
// changes before it publishes the new status (a release store), and readers
// load the status (an acquire load) before they read the texts that status
// makes final. No locks. Only the main thread installs.
//
// The release service's API host, the program's repository, an optional CA
// file and (where the client is libcurl) the HTTPS library's file name are settings of the build;
// `updater_service` holds them at run time.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "services/message.h"
#include "vostrelan_version.h"

enum UpdaterStatus : int32_t {
  UPDATER_IDLE = 0,         // no check started
  UPDATER_CHECKING = 1,     // the check thread runs
  UPDATER_CURRENT = 2,      // no newer release (or the versions cannot be compared)
  UPDATER_AVAILABLE = 3,    // a newer release with a package for this system
  UPDATER_DOWNLOADING = 4,  // the download thread runs; the percent is valid
  UPDATER_READY = 5,        // downloaded, checked and staged; to be installed on the main thread
  UPDATER_FAILED = 6,       // failed; the message says why
};

constexpr int UPDATER_MAX_FILES = 256;
constexpr size_t UPDATER_MAX_BODY = 0x10000000;   // an HTTP body, a gzip payload, one unpacked file
constexpr size_t UPDATER_MAX_TOTAL = 0x10000000;  // all the files of one package together
constexpr size_t UPDATER_MAX_RELEASE = 0x400000;  // a release description (the service's are some kB)
constexpr size_t UPDATER_MAX_NAME = 511;          // a staged name, a name in a zip
constexpr const char* UPDATE_OLD_LIST = "update_old.txt";
// The list of the program's own files, one name a line, that each package
// carries beside the program and that stays there: an update replaces no other file.
constexpr const char* UPDATE_OWN_LIST = "vostrelan-files.txt";
constexpr size_t UPDATER_MAX_KEY = 1600;  // a name as Windows compares it (updater_name_key), with its NUL
constexpr const char* UPDATE_STAGING = "update_new/";
// The program's file as the packages name it: kept under another name, the
// program is not updated (the new one would go in beside it).
#ifdef _WIN32
constexpr const char* UPDATER_PROGRAM_FILE = "vostrelan.exe";
#else
constexpr const char* UPDATER_PROGRAM_FILE = "vostrelan";
#endif
// The install's journal: written and on the disk before the first file moves,
// so that the next start finishes or undoes an install that was cut off.
constexpr const char* UPDATE_JOURNAL = "update_journal.txt";
// The lock of one update at a time (one_install.cpp): there only while a copy of the program holds it.
constexpr const char* UPDATE_LOCK = "update_lock";
constexpr size_t UPDATER_MAX_PATH = 1600;  // a path in the program's folder, with its NUL
// 1 when snprintf's result n says its text fitted a buffer of size bytes.
inline int updater_fits(int n, size_t size) { return n > 0 && static_cast<size_t>(n) < size; }

// The end of the package's file name for this system.
#ifdef _WIN32
constexpr const char* UPDATER_ASSET_SUFFIX = "-win64.zip";
#else
constexpr const char* UPDATER_ASSET_SUFFIX = "-linux64.tar.gz";
#endif
constexpr const char* UPDATER_CURRENT_VERSION = VOSTRELAN_VERSION;

struct Updater {
  char base_path[1024];        // the program's folder, ending in "/"
  char repo[128];              // owner/name on the release service
  char asset_suffix[64];       // end of the package's file name for this system
  char current_version[32];    // this program's version
  char latest_version[32];     // newest release's version without a leading v; "" until known
  char asset_url[1024];        // download URL of the package; "" when none
  char expected_sha256[65];    // the release's digest of the package, lower-case hex; "" when none
  uint8_t installed;           // an install succeeded
  char message[160];           // the last failure, lower case
  char reason[MESSAGE_SIZE];   // the failure's short cause for the message bar (the bar shows it upper case)
  int32_t cause;               // the last failure's UpdaterGetFailure (UPDATER_GET_FAILED when none is known)
  std::atomic<int32_t> status;   // an UpdaterStatus
  std::atomic<int32_t> percent;  // download progress 0-100
  char* staged[UPDATER_MAX_FILES];  // names as staged ("/" separators, relative to the package's root)
  int32_t staged_count;
  size_t staged_bytes;         // bytes written by the staging so far (capped at UPDATER_MAX_TOTAL)
  size_t top_folder_length;    // length of the staged names' common top folder with its "/", 0 when none
  // The system's answer (errno) to the write that stopped the last unpacking;
  // 0 when it stopped at the package itself (a damaged archive, a name refused).
  int32_t staging_error;
  char program_path[1200];     // the running program's file, found by the install
  // The staged program that finishes the install (the file this one runs
  // from is left to it); "" when none.
  char finisher[UPDATER_MAX_PATH];
  uint8_t handed_over;         // the start handed an install to its finishing program: this run ends at once
  // What an earlier update left that could not be set right (a journal that
  // stays, an old copy that cannot be deleted), and its short cause for the
  // bar, lower case; "" when nothing. Until it is, no update is installed.
  char unfinished[160];
  char unfinished_reason[MESSAGE_SIZE];
  // An install cut off that this start undid, and its short cause for the
  // bar, lower case; "" when none. Said once.
  char undone[160];
  char undone_reason[MESSAGE_SIZE];
};

extern Updater updater;

// Where the look-up goes, from the build settings; tests point it at a local server.
struct UpdaterService {
  char api_host[256];   // host[:port] of the release service's API
  char ca_file[1024];   // PEM file of trusted certificates; "" = the system's own
  char https_library[256];  // file name of libcurl, loaded by the first request ("" on Windows: WinHTTP is linked)
  // A transfer that brings fewer than stall_bytes_per_second x stall_seconds
  // bytes in stall_seconds is given up (UPDATER_STALL_*; tests make it short).
  long stall_seconds;
  long stall_bytes_per_second;
};
extern UpdaterService updater_service;
// The program's own release repository (owner/name), a build setting.
extern const char* const updater_release_repository;

// Why a request failed, for the player's message.
enum UpdaterGetFailure : int32_t {
  UPDATER_GET_FAILED = 0,       // anything else (status, size, connection, memory)
  UPDATER_GET_CERTIFICATE = 1,  // the server's certificate was refused, or no certificate can be trusted
  UPDATER_GET_TOO_SLOW = 2,     // the stall rule, or the server did not answer in time
  UPDATER_GET_UNREACHABLE = 3,  // no connection: the name not found, nothing answering
};

// --- Release look-up (release.cpp) ---
// Stores the four texts, status CHECKING and starts the detached thread "updater check".
void updater_start_check(const char* base, const char* repo, const char* asset_suffix,
                         const char* current_version);
// Starts the detached thread "updater download" from AVAILABLE, or from FAILED with a known package.
void updater_start_download();
// The status (acquire load).
UpdaterStatus updater_status();
// Download progress 0-100.
int updater_percent();
// The newest release's version ("" until known).
const char* updater_latest_version();
// The last failure's message.
const char* updater_message();
// 1 when the menu offers the update: AVAILABLE, DOWNLOADING, READY, or FAILED
// with a package and its digest known (a download to try again).
int updater_offered();
// What the menu says in place of an offer, from a FAILED status that offers nothing.
enum UpdaterNotice : int32_t {
  UPDATER_NOTICE_NONE = 0,           // nothing: no failure, or the update is offered
  UPDATER_NOTICE_NOT_LOOKED_UP = 1,  // the look-up failed before a version was known (updater_cause says why)
  UPDATER_NOTICE_NO_PACKAGE = 2,     // a newer release without a package for this system
  UPDATER_NOTICE_UNCHECKABLE = 3,    // a newer release that publishes no SHA-256 for its package
};
UpdaterNotice updater_notice();
// 1 when the text is owner/name: letters, digits, ".", "-" and "_" on both sides of one "/".
int updater_repo_valid(const char* repo);
// Reads a release description (JSON, size bytes) and sets the status: the
// version, and the package for this system with its SHA-256; a newer release
// is offered (AVAILABLE) only with both.
void updater_parse_release(const char* text, size_t size);
// Compares two "major.minor.patch" versions (a leading v ignored): -1, 0, 1, or -2 when either cannot be read.
int updater_compare_versions(const char* a, const char* b);
// Records the failure message and its short cause for the message bar (at
// most MESSAGE_BAR_WIDTH characters, never empty), then publishes status FAILED.
void updater_fail(const char* message, const char* reason);
// The same with a request's cause, which gives the short one.
void updater_fail_because(const char* message, UpdaterGetFailure cause);
// The last failure's cause.
UpdaterGetFailure updater_cause();

// --- HTTPS (download_posix.cpp: libcurl; download_windows.cpp: WinHTTP) ---
// What a request may be, the same for both clients.
constexpr size_t UPDATER_MAX_HOST = 256;            // characters of the host name
constexpr size_t UPDATER_MAX_PATH_AND_QUERY = 1100;  // characters of path and query together
constexpr int UPDATER_MAX_REDIRECTS = 5;
constexpr long UPDATER_CONNECT_TIMEOUT_S = 20;  // the name look-up, then the connection
constexpr long UPDATER_STALL_SECONDS = 60;
constexpr long UPDATER_STALL_BYTES_PER_SECOND = 100;
// Loads the HTTPS library (updater_service.https_library) unless it is loaded:
// NULL when it is, else the failure message. Any thread; a failure is tried
// again at the next call. Where the client is part of the system (Windows) it is always there.
const char* updater_https_load();
// One GET over verified HTTPS of a body of at most limit bytes (UPDATER_MAX_BODY
// at most); the body (caller frees) and its size, or NULL with the cause in *why.
uint8_t* updater_http_get(const char* url, size_t* size, int progress, size_t limit, UpdaterGetFailure* why);
// Fails with the message what, followed by the cause when it is known.
void updater_fail_get(const char* what, UpdaterGetFailure why);

// --- The download (download.cpp) ---
// A body as it is read: at most limit bytes.
struct UpdaterBody {
  uint8_t* data;
  size_t size;
  size_t capacity;
  size_t limit;
  int progress;     // the percent follows the bytes read
  uint64_t length;  // the announced length, 0 when unknown
};
// Appends a chunk, growing the buffer to twice the size needed (at most the
// limit); 0 past the limit or out of memory. With progress and a known length, the percent follows.
int updater_body_append(UpdaterBody* body, const void* chunk, size_t n);
// The body (its size in *size) when the transfer ended well (ok) with at least one byte;
// else frees it and gives NULL.
uint8_t* updater_body_finish(UpdaterBody* body, int ok, size_t* size);
// The download thread's work: get, check the digest, unpack; ends in READY or FAILED.
void updater_download_thread();
// Takes the update lock and unpacks a checked package into update_new/: status
// READY, the lock kept for the install (1); or FAILED, and the lock let go (0).
int updater_stage_package(const uint8_t* package, size_t size);
// Fails for a write at path (a file or folder in the program's folder) that the
// system refused with errno reason: what failed and the system's answer as the
// message, and the bar's cause as message_write_cause tells it (a folder that
// cannot be written, one above it where it would have been made, a full disk...).
void updater_fail_writing(const char* what, const char* path, int reason);

// --- Unpacking into update_new/ (unpack.cpp) ---
// Clears the last staging and stages the files of a zip or gzip-compressed tar;
// 1/0, and on 0 updater.staging_error tells whether the system refused a write.
int updater_unpack(const uint8_t* data, size_t size);
// Stages every file of a zip archive; 1/0.
int updater_unzip(const uint8_t* data, size_t size);
// Stages every file of a tar archive; 1/0.
int updater_untar(const uint8_t* data, size_t size);
// Writes one file under update_new/ after checking its name; 1/0.
int updater_stage_file(const char* name, const uint8_t* data, size_t size);
// Removes the staged files and the folders they emptied.
void updater_clear_staging();
// Removes update_new/ and everything in it, staged or not (a staging left by a run that ended).
void updater_remove_staging();
// Forgets the staged names (their files stay).
void updater_free_staged();
// Makes every folder along a path below the program's folder; 1 when each of them is
// a folder of its own (none is a link, so a write along the path stays in the program's folder).
// On 0 errno tells why: the system's answer to a folder not made, ELOOP where a
// link to a folder stands in one's place, ENOTDIR where something else does.
int updater_make_folders(const char* path);
// 1 when a part of a name is one that Windows reads as another file's or a
// device's (a trailing dot or space, a short name, NUL, COM1.txt...).
int updater_name_is_alias(const char* rel);
// 1 when an install name, however it is spelt ("./", "//", case), is one of the
// user's own files or folders, which a package may not replace.
int updater_name_is_users(const char* rel);

// --- Names as Windows compares them, on every system (names.cpp) ---
// 1 when the name is well-formed UTF-8 (Windows makes no file of any other).
int updater_name_is_utf8(const char* name);
// The name as Windows compares it, into out: "/" for a backslash, letters
// folded to one case (Latin, Greek, Cyrillic and more, not ASCII alone), the
// dots and spaces that end a part dropped; 0 (out empty) when it does not fit.
int updater_name_key(const char* name, char* out, size_t size);
// 1 when Windows would take the two names for one.
int updater_names_same(const char* a, const char* b);

// --- The program's own files and the list files (own_files.cpp) ---
// How a line of a list file came.
enum UpdaterListLine : int32_t {
  UPDATER_LINE_WHOLE = 0,     // a line as it was written
  UPDATER_LINE_TOO_LONG = 1,  // longer than UPDATER_MAX_LINE - 1 bytes: given as "", never in pieces
  UPDATER_LINE_NUL = 2,       // holding a NUL byte, which no name written by the program holds: given as ""
};
constexpr size_t UPDATER_MAX_LINE = 4096;
// The one reader of the list files (update_old.txt, the program's own files,
// the install's journal): each(line, kind, user) for every line in order,
// its end ("\n", "\r\n", or the file's end) removed. Lines are told apart by
// their lengths alone, so a NUL byte never joins two lines nor hides one.
// 1 when read to its end, 0 when there is no such file, -1 when it cannot be read.
int updater_read_list(const char* path, void (*each)(const char* line, UpdaterListLine kind, void* user),
                      void* user);
// Fails naming a file or folder: before + name + after as the message (a name
// too long for it is cut at its end, its start says which), and reason_before
// + name as the bar's cause (a name too long for the bar keeps its end, its
// file name, after "...").
void updater_fail_naming(const char* before, const char* name, const char* after, const char* reason_before);
// One staged file's move, as the check decides it and the install's journal keeps it.
struct UpdaterMove {
  char name[UPDATER_MAX_NAME + 1];  // as staged below update_new/ (the top folder with it)
  // The program's own file that stands at the target, named as the system
  // holds it (below the program's folder, "/" separators); "" when the target is new.
  char stored[UPDATER_MAX_PATH];
  int drop_backup;  // an earlier update's copy stands where this one's goes, listed in update_old.txt
  // Where a new file's folders that the install makes begin in its name (past
  // the top folder); -1 when every folder along it stood before the install.
  int made_from;
  // Left to the finishing program (finish.cpp): a file the running program
  // has loaded, which it can move aside but not replace.
  int left;
};
// The one decision of what the install may replace, asked of the system at
// each target (platform_entry_name): a target where something stands may be
// replaced only when that entry, by the name the system holds it under, is on
// the installed version's list of the program's own files (UPDATE_OWN_LIST,
// or the list itself; a folder without it owns only what packages made before
// it held); a new file goes only where nothing stands. Whatever the system
// cannot answer (a folder it cannot list, a list it cannot read) refuses the
// package whole, naming it, as does a player's file where a package folder
// goes, a package whose own list does not name exactly its files, and a name
// of the player's (updater_name_is_users). On 1 moves[k] holds staged file k's
// move; on 0 the staging is cleared, the message names the file, status FAILED.
int updater_check_replacements(UpdaterMove* moves);

// The names of the program's own files that an install in a folder may have
// moved, as the lists there tell them: the installed list, the copy of it an
// install kept, the staged package's, and (when the folder had no list before
// the install) the files of the packages made before lists held. What the
// start checks a journal's names against.
// A list of names as a file of the updater's own holds them (the program's
// list of its files, the list of old copies), its room grown as names come
// (name_list.cpp): such a list holds a handful, and the start reads the lists
// at every run.
constexpr int UPDATER_MAX_LIST_NAMES = 1024;
struct UpdaterNameList {
  char (*names)[UPDATER_MAX_NAME + 1];
  int count;
  int room;
  int damaged;    // a name was not taken: too long, or past UPDATER_MAX_LIST_NAMES
  int no_memory;  // a name was not taken for want of memory
};
// Takes name (sets damaged or no_memory, and is 0, when it cannot).
int updater_name_list_add(UpdaterNameList* list, const char* name);
// 1 when the list holds name, byte for byte.
int updater_name_list_has(const UpdaterNameList* list, const char* name);
void updater_name_list_free(UpdaterNameList* list);

constexpr int UPDATER_OWN_LISTS = 3;
struct UpdaterOwnNames {
  UpdaterNameList lists[UPDATER_OWN_LISTS];
  int with_older_packages;
};
// Reads the lists in the folder base (staged_list: the staged package's list
// below base, "" when none); 1 when each that stands was read whole, else 0.
int updater_own_names_read(const char* base, const char* staged_list, int with_older_packages, UpdaterOwnNames* own);
// 1 when name is one of them (on Windows, as the system compares names).
int updater_own_names_has(const UpdaterOwnNames* own, const char* name);
void updater_own_names_free(UpdaterOwnNames* own);

// --- One update at a time (one_install.cpp) ---
enum UpdaterLockResult : int32_t {
  UPDATER_LOCK_FAILED = -1,  // the lock file cannot be made (the folder cannot be written...): errno tells why
  UPDATER_LOCK_HELD = 0,     // another copy of the program holds it
  UPDATER_LOCK_TAKEN = 1,    // this process holds it (also when it already did)
};
// Takes the update lock of the program's folder (base_path) without waiting.
// It is held from the staging to the end of the install, and by each start
// while it settles an install; the system lets it go when the process ends.
UpdaterLockResult updater_lock();
// Lets the lock go and removes its file; nothing when it is not held.
void updater_unlock();
// 1 while this process holds the lock.
int updater_holds_lock();
// The failure of an update that could not take the lock, result being
// updater_lock's answer and reason the errno it left: HELD, another copy
// updates the folder; FAILED, the lock file cannot be made, said by its cause
// (the folder cannot be written, the disk is full, a folder or a link has
// the lock file's name). Nothing for TAKEN.
void updater_fail_lock(UpdaterLockResult result, int reason);

// --- The files the running program holds, swapped by another process (finish.cpp) ---
// On Windows a running program's file can be moved aside but not replaced,
// and moved aside it leaves no program that starts. The install leaves that
// move to the new program started from the staging (with this option first,
// never one for players), which waits for the old process to end (its lock),
// replaces the file in one step and starts the installed program with the
// same arguments. The program is one file (its libraries linked in), so no
// other file it loads is held. A start that finds
// such moves still to make hands them to that program and ends.
constexpr const char* UPDATER_FINISH_OPTION = "--finish-update";
// First option of the program that a finishing program which could not finish
// starts (never one for players): that run hands nothing over again, so that
// a file held by another copy cannot start the two programs in turn for ever.
constexpr const char* UPDATER_UNFINISHED_OPTION = "--update-not-finished";
// Set by that option: a start leaves the moves waiting and says so.
extern int updater_hand_over_refused;
// Whether the install leaves the move of a replaced file to the finishing program.
enum UpdaterHeldFile : int32_t {
  UPDATER_NOT_HELD = 0,      // the install moves it
  UPDATER_HELD_PROGRAM = 2,  // the program itself: its staged copy is the finishing program, and moves it
};
// What a replaced file (its name below the program's folder) is: on Windows
// the running program's own file is held; no file is elsewhere. Tests set their own.
extern UpdaterHeldFile (*updater_leaves_to_finisher)(const char* rel);
// 1 in the finishing program's run, while it settles (tests set it to play that program).
extern int updater_finishing_here;
// 1 when this process may replace the files that the moves left to the
// finishing program replace: the finishing program itself, or a system where
// a running program's file can be renamed over.
int updater_may_finish_here();
// The finishing program's run (argv[1] is UPDATER_FINISH_OPTION): finds the
// install that waits for it (a journal in the folder above its staging that
// names it), waits for the lock, settles the install and starts the installed
// program with argv[2...]. 0 when all that went, 1 when the installed program
// could not be started, 2 when no install waits for this program (nothing done).
int updater_finish_update(char** argv);
// The arguments of this run (argv, NULL-terminated), which a start hands on to the finishing program.
extern char** updater_arguments;
// 1 when the journal in the folder base waits for the finishing program
// program: *target (size bytes) is then where that program goes.
int updater_journal_waits_for(const char* base, const char* program, char* target, size_t size);

// --- Install, restart, clean-up (install.cpp) ---
// Puts the staged files in place (old ones moved aside as .old), under a
// journal on the disk, rolling back on failure; 1/0.
int updater_install();
// Starts the installed program with the same arguments (argv[0] is replaced by its path); 1/0.
int updater_restart(char** argv);
// At each start, before anything else of the updater: finishes or undoes an
// install cut off (its journal), removes what is left of a staging, then
// deletes the .old files listed in update_old.txt in the folder base (its path
// with the trailing separator; any other path does nothing), keeping
// the lines of files still in use. Nothing is deleted while the journal
// cannot be acted on. 1 when nothing of an earlier update is left unfinished;
// 0 when something is (a journal that stays, an old copy that cannot be
// deleted but by a program that still runs): unfinished and unfinished_reason say what.
// An install whose last moves wait for the finishing program is handed to it
// (updater.handed_over: this run ends at once), and counts as nothing left.
int updater_cleanup_old(const char* base);
// Called after each step of an install or of its undoing that changes the disk,
// with the step's number from 1; null in the program. Tests stop there.
extern void (*updater_step_hook)(int step);
