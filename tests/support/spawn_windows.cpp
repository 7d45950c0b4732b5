#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "platform/update_files.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_folder.h"

namespace {

std::wstring wide(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(n > 0 ? n : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
  out.resize(out.size() - 1);
  return out;
}

bool under_wine() {
  static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return wine;
}

// The program (written as it is, in quotes) and its quoted arguments, by the
// rules the C runtime and CommandLineToArgvW split them back by; "" when it
// cannot be written (the longest line CreateProcessW takes is 32767 wide characters).
std::string command_line(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::string line(32768, '\0');
  if (!platform_quote_command_line(line.data(), line.size(), argv.data())) return "";
  line.resize(std::strlen(line.c_str()));
  return line;
}

bool is_windows_program(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
  return tail == ".exe";
}

HANDLE inheritable_copy(HANDLE handle) {
  HANDLE copy = nullptr;
  if (handle && handle != INVALID_HANDLE_VALUE &&
      DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return copy;
  return nullptr;
}

HANDLE open_output(const char* path) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  const std::string name = std::string(path) == "/dev/null" ? "NUL" : path;
  HANDLE h = CreateFileW(wide(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

// This process's environment with SDL's dummy drivers, as a block for CreateProcessW.
std::wstring headless_environment() {
  std::wstring block;
  wchar_t* all = GetEnvironmentStringsW();
  for (const wchar_t* e = all; e && *e; e += wcslen(e) + 1) {
    std::wstring name(e, std::wstring(e).find(L'=', 1));
    std::transform(name.begin(), name.end(), name.begin(), ::towupper);
    if (name != L"SDL_VIDEODRIVER" && name != L"SDL_RENDER_DRIVER" && name != L"SDL_AUDIODRIVER")
      block.append(e).push_back(L'\0');
  }
  if (all) FreeEnvironmentStringsW(all);
  for (const wchar_t* set : {L"SDL_VIDEODRIVER=dummy", L"SDL_RENDER_DRIVER=software", L"SDL_AUDIODRIVER=dummy"})
    block.append(set).push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

// A program of the build: started directly, inheriting only the handles it is given.
SpawnedProcess start_windows_program(const std::vector<std::string>& args, const char* folder, const char* out,
                                     const char* err, const char* input, bool headless) {
  SpawnedProcess process;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE in = CreateFileW(input ? wide(input).c_str() : L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          &inherit, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) in = nullptr;
  HANDLE o = out ? open_output(out) : inheritable_copy(GetStdHandle(STD_OUTPUT_HANDLE));
  HANDLE e = err ? open_output(err) : inheritable_copy(GetStdHandle(STD_ERROR_HANDLE));
  std::vector<HANDLE> handles;
  for (HANDLE h : {in, o, e})
    if (h) handles.push_back(h);
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> list_bytes(size);
  auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_bytes.data());
  const bool listed = (!out || o) && (!err || e) && (!input || in) && InitializeProcThreadAttributeList(list, 1, 0, &size) &&
                      UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                                handles.size() * sizeof(HANDLE), nullptr, nullptr);
  if (listed) {
    STARTUPINFOEXW start = {};
    start.StartupInfo.cb = sizeof start;
    start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    start.StartupInfo.hStdInput = in;
    start.StartupInfo.hStdOutput = o;
    start.StartupInfo.hStdError = e;
    start.lpAttributeList = list;
    std::wstring line = wide(command_line(args));
    std::wstring environment = headless ? headless_environment() : std::wstring();
    const std::wstring where = folder ? wide(folder) : std::wstring();
    PROCESS_INFORMATION info = {};
    // Wine on a loaded machine now and then fails a start with an internal
    // error (1359), which no program of ours caused: it is tried again.
    BOOL started = FALSE;
    for (int tries = 0; tries < 5 && !started; tries++) {
      if (tries > 0) Sleep(200);
      started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                               EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                               headless ? environment.data() : nullptr, folder ? where.c_str() : nullptr,
                               &start.StartupInfo, &info);
      if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
    }
    if (started) {
      CloseHandle(info.hThread);
      process.id = reinterpret_cast<long long>(info.hProcess);
    } else {
      // A start that fails leaves the case with no output of the program's to
      // show: the test's own output says why.
      std::fprintf(stderr, "spawn: %s could not be started (Windows error %lu)\n", args[0].c_str(), GetLastError());
    }
    DeleteProcThreadAttributeList(list);
  }
  for (HANDLE h : handles) CloseHandle(h);
  return process;
}

// Wine's own path call: the Unix name of a Windows path, in memory of the process heap.
std::string unix_path(const std::string& path) {
  using UnixName = char*(__cdecl*)(const WCHAR*);
  static const auto to_unix =
      reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
          GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  wchar_t full[MAX_PATH * 4];
  const DWORD n = GetFullPathNameW(wide(path).c_str(), MAX_PATH * 4, full, nullptr);
  if (!to_unix || n == 0 || n >= MAX_PATH * 4) return "";
  char* name = to_unix(full);
  if (!name) return "";
  std::string out = name;
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

bool is_drive_path(const std::string& arg) {
  return arg.size() >= 3 && std::isalpha(static_cast<unsigned char>(arg[0])) && arg[1] == ':' &&
         (arg[2] == '\\' || arg[2] == '/');
}

// A Unix path that std::filesystem on Windows went on with "\\" (VF_SOURCE_DIR / "x").
bool is_joined_unix_path(const std::string& arg) {
  return !arg.empty() && arg[0] == '/' && arg.find('\\') != std::string::npos;
}

// An argument for the Linux side: a Windows path, alone or after "name="
// (as in "location=C:/..."), made a Unix one.
std::string linux_argument(const std::string& arg) {
  size_t at = 0;
  if (!is_drive_path(arg) && !is_joined_unix_path(arg)) {
    const size_t equals = arg.find('=');
    if (equals == std::string::npos || !is_drive_path(arg.substr(equals + 1))) return arg;
    at = equals + 1;
  }
  const std::string unix_name = unix_path(arg.substr(at));
  return unix_name.empty() ? arg : arg.substr(0, at) + unix_name;
}

std::string sh_quote(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  std::getline(in, text);
  return text;
}

// Wine starts a Linux program but neither waits for it nor reports its exit
// code, so the program runs under /bin/sh, which writes its process id and, once
// it has ended, its exit code into files of a folder of the run's own.
SpawnedProcess start_linux_program(const std::vector<std::string>& args, const char* folder, const char* out,
                                   const char* err, const char* input) {
  SpawnedProcess process;
  const std::string files = temp_folder_make("vf-bridge");
  if (files.empty()) return process;
  const std::string unix_files = unix_path(files), where = unix_path(folder ? folder : ".");
  if (unix_files.empty() || where.empty()) {
    temp_folder_remove(files);
    return process;
  }
  std::string run = "exec";
  for (const std::string& arg : args) run += " " + sh_quote(linux_argument(arg));
  std::string redirect = " <" + sh_quote(input ? unix_path(input) : "/dev/null");
  if (out) redirect += " >" + sh_quote(std::string(out) == "/dev/null" ? out : unix_path(out));
  if (err) redirect += " 2>" + sh_quote(std::string(err) == "/dev/null" ? err : unix_path(err));
  const std::string code = sh_quote(unix_files + "/code");
  const std::string script = "(cd " + sh_quote(where) + " && " + run + ")" + redirect + " & echo $! >" +
                             sh_quote(unix_files + "/pid") + "; exec 2>/dev/null; wait $!; echo $? >" + code + ".part; mv " + code +
                             ".part " + code;
  std::wstring line = wide(command_line({"/bin/sh", "-c", script}));
  STARTUPINFOW start = {};
  start.cb = sizeof start;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &start,
                      &info)) {
    temp_folder_remove(files);
    return process;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  process.id = 0;
  process.marker = files + "/code";
  process.pid_file = files + "/pid";
  return process;
}

// The exit code as POSIX gives it; -1 for a process ended by an exception.
int code_of(DWORD code) { return (code & 0xC0000000u) == 0xC0000000u ? -1 : static_cast<int>(code & 0xFF); }

// Through the bridge: its code once written; waits at most ten minutes.
int finish_linux_program(SpawnedProcess* process) {
  int code = -1;
  for (int waited = 0; waited < 600 * 50; waited++) {
    const std::string text = read_text(process->marker);
    if (!text.empty()) {
      code = std::atoi(text.c_str());
      break;
    }
    Sleep(20);
  }
  temp_folder_remove(process->marker.substr(0, process->marker.rfind('/')));
  process->id = -1;
  process->marker.clear();
  return code;
}

}  // namespace

SpawnedProcess spawn_start(const std::vector<std::string>& args, const char* folder, const char* stdout_path,
                           const char* stderr_path, const char* stdin_path, bool headless) {
  if (args.empty()) return SpawnedProcess();
  if (is_windows_program(args[0]))
    return start_windows_program(args, folder, stdout_path, stderr_path, stdin_path, headless);
  if (under_wine()) return start_linux_program(args, folder, stdout_path, stderr_path, stdin_path);
  return SpawnedProcess();
}

int spawn_finish(SpawnedProcess* process) {
  if (process->id < 0) return -1;
  if (!process->marker.empty()) return finish_linux_program(process);
  HANDLE h = reinterpret_cast<HANDLE>(process->id);
  process->id = -1;
  DWORD code = 0;
  const bool ended = WaitForSingleObject(h, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(h, &code);
  CloseHandle(h);
  // An exception's code (0xC0000135 and its kin: Wine's loader gave up before
  // the program ran) is all that tells such an end apart.
  if (ended && code_of(code) == -1) std::fprintf(stderr, "spawn: a program ended with exception code 0x%08lX\n", code);
  return ended ? code_of(code) : -1;
}

int spawn_ended(SpawnedProcess* process, int* code) {
  const bool running = process->id >= 0 && (process->marker.empty()
                                                ? WaitForSingleObject(reinterpret_cast<HANDLE>(process->id), 0) ==
                                                      WAIT_TIMEOUT
                                                : read_text(process->marker).empty());
  if (running) return 0;
  *code = spawn_finish(process);
  return 1;
}

int spawn_kill(SpawnedProcess* process) {
  int code = -1;
  if (spawn_ended(process, &code)) return code;
  if (process->marker.empty()) {
    TerminateProcess(reinterpret_cast<HANDLE>(process->id), 137);
  } else {
    std::string pid;
    for (int waited = 0; pid.empty() && waited < 60 * 50; waited++, Sleep(20)) pid = read_text(process->pid_file);
    if (!pid.empty()) spawn_wait({"kill", "-9", pid});
  }
  // Ended by the kill: the code it was given (by TerminateProcess, or sh's for SIGKILL).
  const int ended = spawn_finish(process);
  return ended == 137 ? -1 : ended;
}

bool tool_available(const char* name) {
  if (!under_wine()) return false;
  static std::map<std::string, bool> known;
  const auto found = known.find(name);
  if (found != known.end()) return found->second;
  return known[name] = spawn_wait({"/bin/sh", "-c", "command -v \"$0\" >/dev/null", name}) == 0;
}

void set_environment(const char* name, const char* value) { _putenv_s(name, value ? value : ""); }
