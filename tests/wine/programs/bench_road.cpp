// Benchmark of the road under Wine: many small printouts through the print
// service's own code (composed as in road.cpp), each from connect to
// delivered file and launcher start, in rotation with two anchors over a
// second pipe of the same kind, printout by printout: the floor (the bare
// sequence of the system calls the road makes for one printout, with the
// same sizes and none of the service's code) and the bare pipe-read,
// file-write, copy loop. Run it with tools/bench-road.
//
// Use: bench_road bench <rounds> <KiB>   the benchmark, one print job each
//      bench_road bench <rounds> <KiB> one-job   all in one job (one folder)
//      bench_road stop <MiB> <after MiB> a stop while one large printout arrives
//      bench_road                        the writer, as the "Spooler" service:
//                                        sends the printouts bench_road.txt names
// <psapi.h> and <tlhelp32.h> need <windows.h> first.
// clang-format off
#include "tests/wine/programs/road.h"
#include <psapi.h>
#include <tlhelp32.h>
#include <userenv.h>
#include "print_service/naming.h"
#include "shared/holder.h"
#include "tests/wine/programs/timing.h"
// clang-format on

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

using namespace tavrel;
using namespace road;
using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// What one turn of a round sends its printout through. Round r takes the
// three in the order rotated by r, so each comes first, second and last
// equally often.
enum class Turn { kRoad = 0, kFloor = 1, kBare = 2 };
constexpr unsigned kTurns = 3;
constexpr const char* kTurnNames[] = {"road", "floor", "bare loop"};

Turn turn_of(unsigned round, unsigned place) { return static_cast<Turn>((round + place) % kTurns); }

// The pipe the floor and the bare loop serve, made like the product pipe.
std::wstring anchor_pipe_path(DWORD measurer) {
  return L"\\\\.\\pipe\\tavrel-bench-" + std::to_wstring(measurer);
}

// Set by the measuring side once for each printout the writer is to send.
std::wstring go_event_name(DWORD measurer) {
  return L"Global\\tavrel-bench-go-" + std::to_wstring(measurer);
}

// The writer's longest wait for its go or for a pipe: past it, it stops.
constexpr DWORD kWriterWaitMs = 60000;

// --- the writer, run by the service manager as "Spooler" ---

SERVICE_STATUS_HANDLE g_status = nullptr;
wchar_t kSpooler[] = L"Spooler";

void report(DWORD state) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  SetServiceStatus(g_status, &status);
}

DWORD WINAPI writer_handler(DWORD control, DWORD, void*, void*) {
  if (control == SERVICE_CONTROL_STOP) report(SERVICE_STOPPED);
  return NO_ERROR;
}

// Sends one printout of `bytes` into `pipe_path`; false when the pipe
// couldn't be had within the bound.
bool send_printout(const std::wstring& pipe_path, unsigned long long bytes,
                   const std::vector<char>& chunk) {
  win32::FileHandle pipe;
  for (int tries = 0; tries < 100 && !pipe; ++tries) {
    if (!WaitNamedPipeW(pipe_path.c_str(), kWriterWaitMs)) return false;
    // The instance may be taken between the wait and the open: wait again.
    pipe.reset(
        CreateFileW(pipe_path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  }
  if (!pipe) return false;
  for (unsigned long long left = bytes; left > 0;) {
    const DWORD n = static_cast<DWORD>(std::min<unsigned long long>(left, chunk.size()));
    DWORD put = 0;
    if (!WriteFile(pipe.get(), chunk.data(), n, &put, nullptr)) break;
    left -= put;
  }
  return true;
}

void WINAPI writer_main(DWORD, wchar_t**) {
  g_status = RegisterServiceCtrlHandlerExW(kSpooler, writer_handler, nullptr);
  if (!g_status) return;
  report(SERVICE_RUNNING);
  const auto config = read_file(own_folder() + L"\\bench_road.txt");
  unsigned count = 0;
  unsigned long long bytes = 0;
  unsigned long measurer = 0;
  int road_only = 0;
  if (config) std::sscanf(config->c_str(), "%u %llu %lu %d", &count, &bytes, &measurer, &road_only);
  win32::KernelHandle go(
      OpenEventW(SYNCHRONIZE, FALSE, go_event_name(static_cast<DWORD>(measurer)).c_str()));
  std::vector<char> chunk(65536, 'p');
  const std::wstring road_pipe = win32::wide(kPipePath);
  const std::wstring anchor_pipe = anchor_pipe_path(static_cast<DWORD>(measurer));
  for (unsigned i = 0; go && i < count; ++i) {
    if (WaitForSingleObject(go.get(), kWriterWaitMs) != WAIT_OBJECT_0) break;
    const bool road = road_only != 0 || turn_of(i / kTurns, i % kTurns) == Turn::kRoad;
    if (!send_printout(road ? road_pipe : anchor_pipe, bytes, chunk)) break;
  }
  report(SERVICE_STOPPED);
}

// --- the floor: the road's system calls for one printout, bare ---

// The floor's steps, in the order the road makes their calls; the first
// five and the launcher's start are the fixed calls.
enum FloorStep : size_t {
  kClientPid,
  kSpoolerPid,
  kParentPid,
  kImagePath,
  kSystemDir,
  kSpoolFolder,
  kSpoolCreate,
  kPipeRead,
  kOwnerFacts,
  kSpoolWrite,
  kSpoolClose,
  kTokens,
  kAppData,
  kSpoolOpen,
  kActAsUser,
  kJobFolder,
  kFreeName,
  kPrintoutCreate,
  kCopy,
  kFlush,
  kPrintoutClose,
  kRevert,
  kInstallDir,
  kIsFile,
  kLauncher,
  kRelease,
  kLogLine,
  kSpoolRemove,
  kFloorSteps
};

constexpr const char* kFloorStepNames[kFloorSteps] = {
    "GetNamedPipeClientProcessId",
    "Spooler's process id (3 opens, query, 2 closes)",
    "parent (snapshot walk)",
    "image path (open, query 1024, close)",
    "GetSystemDirectoryW 260",
    "spool and data folders' attributes",
    "spool file CreateFileW CREATE_NEW",
    "pipe ReadFile 64 KiB",
    "writer (impersonate, token, revert, user, SID, name)",
    "spool file WriteFile",
    "spool file close",
    "session token twice (open, duplicate, close)",
    "SHGetKnownFolderPath LocalAppData",
    "spool file open for reading",
    "ImpersonateLoggedOnUser",
    "job folder CreateDirectoryW",
    "free name (attributes)",
    "printout CreateFileW CREATE_NEW",
    "copy 8 KiB ReadFile/WriteFile",
    "FlushFileBuffers",
    "printout close",
    "RevertToSelf",
    "RegGetValueW InstallDir 2048",
    "launcher check (attributes)",
    "launcher start (environment, CreateProcessAsUserW, closes)",
    "spool file and token close",
    "log line (attributes, size, time, open, write, close)",
    "spool file DeleteFileW",
};

constexpr FloorStep kFloorFixed[] = {kClientPid, kSpoolerPid, kParentPid,
                                     kImagePath, kSystemDir,  kLauncher};

struct FloorPrintout {
  double total = 0;  // connect to the end of the work, as the road's
  std::array<double, kFloorSteps> steps{};
  double fixed() const {
    double sum = 0;
    for (FloorStep step : kFloorFixed) sum += steps[step];
    return sum;
  }
};

// Adds the time from its making to its end to one step.
class StepTime {
 public:
  StepTime(FloorPrintout& printout, FloorStep step)
      : printout_(printout), step_(step), start_(Clock::now()) {}
  StepTime(const StepTime&) = delete;
  StepTime& operator=(const StepTime&) = delete;
  ~StepTime() { printout_.steps[step_] += ms_between(start_, Clock::now()); }

 private:
  FloorPrintout& printout_;
  FloorStep step_;
  Clock::time_point start_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool write_whole(HANDLE file, const void* data, DWORD size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    DWORD put = 0;
    if (!WriteFile(file, bytes, size, &put, nullptr) || put == 0) return false;
    bytes += put;
    size -= put;
  }
  return true;
}

std::string utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

// What the floor knows before its first printout.
struct FloorSetup {
  std::wstring spool_folder;  // the road's spool folder
  std::wstring data_folder;   // the folder above it
  std::wstring stem;          // the printout's name stem, as the road makes it
  std::string user;
  uint32_t job_base = 0;  // job ids from here up, apart from the road's
  bool one_job = false;
};

// The writer's identity: impersonate, the thread's token, revert at once,
// its user in two reads, the SID's text, the account's name.
void read_writer(HANDLE pipe) {
  if (!ImpersonateNamedPipeClient(pipe)) return;
  HANDLE token = nullptr;
  const BOOL opened = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token);
  RevertToSelf();
  if (!opened) return;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<uint64_t> info((size + 7) / 8 + 1);
  if (GetTokenInformation(token, TokenUser, info.data(), static_cast<DWORD>(info.size() * 8),
                          &size)) {
    PSID sid = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
    wchar_t* text = nullptr;
    if (ConvertSidToStringSidW(sid, &text)) LocalFree(text);
    wchar_t name[256] = {};
    wchar_t domain[256] = {};
    DWORD name_units = 256;
    DWORD domain_units = 256;
    SID_NAME_USE use;
    LookupAccountSidW(nullptr, sid, name, &name_units, domain, &domain_units, &use);
  }
  CloseHandle(token);
}

// The session's token as the road's sessions give it: a primary duplicate of
// this process's token.
HANDLE session_token() {
  HANDLE own = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &own)) return nullptr;
  HANDLE copy = nullptr;
  if (!DuplicateTokenEx(own, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary,
                        &copy)) {
    copy = nullptr;
  }
  CloseHandle(own);
  return copy;
}

// The job folder, the deepest first and its parents only while missing.
bool make_job_folder(const std::wstring& app_data, const std::wstring& job) {
  const std::wstring names[] = {L"\\Orlenby", L"\\Tavrel", L"\\printouts", job};
  std::wstring paths[4];
  std::wstring path = app_data;
  for (size_t i = 0; i < 4; ++i) paths[i] = path += names[i];
  size_t made = 4;
  while (made > 0) {
    if (CreateDirectoryW(paths[made - 1].c_str(), nullptr)) break;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      const DWORD attributes = GetFileAttributesW(paths[made - 1].c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) break;
    }
    if (error != ERROR_PATH_NOT_FOUND || made == 1) return false;
    --made;
  }
  for (; made < 4; ++made) CreateDirectoryW(paths[made].c_str(), nullptr);
  return true;
}

// One printout through the floor, on a connected pipe; false when a call the
// road needs to go on failed.
bool floor_printout(const FloorSetup& setup, HANDLE pipe, uint32_t job, FloorPrintout& out) {
  // The client check's facts.
  ULONG client = 0;
  {
    StepTime step(out, kClientPid);
    if (!GetNamedPipeClientProcessId(pipe, &client)) return false;
  }
  DWORD spooler = 0;
  {
    StepTime step(out, kSpoolerPid);
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager ? OpenServiceW(manager, L"Spooler", SERVICE_QUERY_STATUS) : nullptr;
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (service && QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO,
                                        reinterpret_cast<BYTE*>(&status), sizeof status, &needed)) {
      spooler = status.dwProcessId;
    }
    if (service) CloseServiceHandle(service);
    if (manager) CloseServiceHandle(manager);
  }
  if (spooler == 0) return false;
  {
    StepTime step(out, kParentPid);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
      PROCESSENTRY32W entry{};
      entry.dwSize = sizeof entry;
      for (BOOL more = Process32FirstW(snapshot, &entry); more;
           more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == client) break;
      }
      CloseHandle(snapshot);
    }
  }
  {
    StepTime step(out, kImagePath);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, client);
    if (process) {
      wchar_t path[1024] = {};
      DWORD size = 1024;
      QueryFullProcessImageNameW(process, 0, path, &size);
      CloseHandle(process);
    }
  }
  {
    StepTime step(out, kSystemDir);
    wchar_t folder[260] = {};
    GetSystemDirectoryW(folder, 260);
  }
  if (client != spooler) return false;  // as the road's check would refuse it

  // Receiving into a new spool file.
  std::vector<unsigned char> buffer(65536);
  {
    StepTime step(out, kSpoolFolder);
    // The cached spool folder is served while it and the data folder above
    // it are plain folders.
    if (GetFileAttributesW(setup.spool_folder.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    if (GetFileAttributesW(setup.data_folder.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  }
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  const uint64_t ticks = (uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
  const DWORD pid = GetCurrentProcessId();
  const std::wstring spool_path = setup.spool_folder + L"\\print-" + std::to_wstring(pid) + L"-" +
                                  std::to_wstring((ticks - 116444736000000000ull) / 10000) +
                                  L".pdf";
  HANDLE spool = INVALID_HANDLE_VALUE;
  {
    StepTime step(out, kSpoolCreate);
    spool = CreateFileW(spool_path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  }
  if (spool == INVALID_HANDLE_VALUE) return false;
  uint64_t bytes = 0;
  for (bool facts = false;;) {
    DWORD got = 0;
    BOOL read = FALSE;
    {
      StepTime step(out, kPipeRead);
      read = ReadFile(pipe, buffer.data(), 65536, &got, nullptr);
    }
    if (!read || got == 0) break;
    if (!facts) {
      facts = true;
      StepTime step(out, kOwnerFacts);
      read_writer(pipe);
    }
    bytes += got;
    StepTime step(out, kSpoolWrite);
    if (!write_whole(spool, buffer.data(), got)) break;
  }
  {
    StepTime step(out, kSpoolClose);
    CloseHandle(spool);
  }

  // Delivery: the session's token (read once for its user, then taken), the
  // user's folder, the copy as the user, the launcher.
  HANDLE token = nullptr;
  {
    StepTime step(out, kTokens);
    if (HANDLE looked_at = session_token()) CloseHandle(looked_at);
    token = session_token();
  }
  if (!token) return false;
  std::wstring app_data;
  {
    StepTime step(out, kAppData);
    wchar_t* path = nullptr;
    SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, token, &path);
    if (path) app_data = path;
    CoTaskMemFree(path);
  }
  HANDLE source = INVALID_HANDLE_VALUE;
  {
    StepTime step(out, kSpoolOpen);
    source = CreateFileW(spool_path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  bool delivered = source != INVALID_HANDLE_VALUE && !app_data.empty();
  std::wstring printout;
  if (delivered) {
    {
      StepTime step(out, kActAsUser);
      delivered = ImpersonateLoggedOnUser(token) != 0;
    }
    const std::wstring job_name = L"\\job-" +
                                  std::to_wstring(setup.one_job ? setup.job_base : job) + L"-" +
                                  std::to_wstring(pid);
    const std::wstring job_folder = app_data + L"\\Orlenby\\Tavrel\\printouts" + job_name;
    if (delivered) {
      StepTime step(out, kJobFolder);
      delivered = make_job_folder(app_data, job_name);
    }
    if (delivered) {
      StepTime step(out, kFreeName);
      for (uint32_t number = 1;; ++number) {
        printout = job_folder + L"\\" + setup.stem +
                   (number == 1 ? L"" : L" (" + std::to_wstring(number) + L")") + L".pdf";
        if (GetFileAttributesW(printout.c_str()) == INVALID_FILE_ATTRIBUTES) break;
      }
    }
    HANDLE target = INVALID_HANDLE_VALUE;
    if (delivered) {
      StepTime step(out, kPrintoutCreate);
      target = CreateFileW(printout.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      delivered = target != INVALID_HANDLE_VALUE;
    }
    if (delivered) {
      {
        StepTime step(out, kCopy);
        unsigned char chunk[8192];
        for (;;) {
          DWORD got = 0;
          if (!ReadFile(source, chunk, sizeof chunk, &got, nullptr) || got == 0) break;
          if (!write_whole(target, chunk, got)) break;
        }
      }
      {
        StepTime step(out, kFlush);
        FlushFileBuffers(target);
      }
      StepTime step(out, kPrintoutClose);
      CloseHandle(target);
    }
    StepTime step(out, kRevert);
    RevertToSelf();
  }
  if (delivered) {
    std::wstring launcher;
    {
      StepTime step(out, kInstallDir);
      wchar_t value[1024] = {};
      DWORD size = sizeof value;
      if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Orlenby\\Tavrel", L"InstallDir",
                       RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value,
                       &size) == ERROR_SUCCESS) {
        launcher = std::wstring(value) + L"\\Tavrel.exe";
      }
    }
    bool is_file = false;
    {
      StepTime step(out, kIsFile);
      // The attributes, and an open only for a reparse point, as the road.
      DWORD attributes = GetFileAttributesW(launcher.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        HANDLE file = CreateFileW(launcher.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        BY_HANDLE_FILE_INFORMATION info{};
        attributes = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info)
                         ? info.dwFileAttributes
                         : INVALID_FILE_ATTRIBUTES;
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
      }
      is_file = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    if (is_file) {
      StepTime step(out, kLauncher);
      void* environment = nullptr;
      if (!CreateEnvironmentBlock(&environment, token, FALSE)) environment = nullptr;
      wchar_t desktop[] = L"winsta0\\default";
      STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      startup.lpDesktop = desktop;
      std::wstring line = L"\"" + launcher + L"\" \"" + printout + L"\"";
      PROCESS_INFORMATION process{};
      const BOOL started = CreateProcessAsUserW(token, launcher.c_str(), line.data(), nullptr,
                                                nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                                                environment, app_data.c_str(), &startup, &process);
      if (environment) DestroyEnvironmentBlock(environment);
      if (started) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
      }
    }
  }
  {
    StepTime step(out, kRelease);
    if (source != INVALID_HANDLE_VALUE) CloseHandle(source);
    CloseHandle(token);
  }
  if (!delivered) return false;
  {
    // The delivered line, as every log line: the spool and data folders'
    // attributes, the log's size before rotation, the local time, one append.
    StepTime step(out, kLogLine);
    GetFileAttributesW(setup.spool_folder.c_str());
    GetFileAttributesW(setup.data_folder.c_str());
    const std::wstring log = setup.spool_folder + L"\\printer.log";
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(log.c_str(), GetFileExInfoStandard, &data) &&
        ((uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow) > 1048576) {
      MoveFileExW(log.c_str(), (setup.spool_folder + L"\\printer.old.log").c_str(),
                  MOVEFILE_REPLACE_EXISTING);
    }
    SYSTEMTIME time{};
    GetLocalTime(&time);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u ", time.wYear, time.wMonth,
                  time.wDay, time.wHour, time.wMinute, time.wSecond);
    const std::string line = std::string(stamp) + "job " + std::to_string(job) + " (" + setup.user +
                             ", " + std::to_string(bytes) + " bytes): " + utf8(printout) + "\r\n";
    HANDLE file = CreateFileW(log.c_str(), FILE_GENERIC_WRITE & ~FILE_WRITE_DATA, kShareAll,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      DWORD put = 0;
      WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &put, nullptr);
      CloseHandle(file);
    }
  }
  StepTime step(out, kSpoolRemove);
  DeleteFileW(spool_path.c_str());
  return true;
}

// The bare loop's printout: read 64 KiB at a time into a file, copy the
// file, delete the first.
bool bare_printout(HANDLE pipe, const std::wstring& folder, std::vector<char>& buffer) {
  const std::wstring file_path = folder + L"\\bare.pdf";
  {
    win32::FileHandle file(CreateFileW(file_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD got = 0;
    while (ReadFile(pipe, buffer.data(), 65536, &got, nullptr) && got > 0) {
      DWORD put = 0;
      WriteFile(file.get(), buffer.data(), got, &put, nullptr);
    }
  }
  CopyFileW(file_path.c_str(), (folder + L"\\bare-copy.pdf").c_str(), FALSE);
  DeleteFileW(file_path.c_str());
  return true;
}

// --- the measuring side ---

struct Printout {
  Clock::time_point connected, first_read, ended, disconnected;
  double launcher_ms = 0;
  bool read = false;
  long handles = 0;  // held by the platform's owners when its work was done
  CallTallies calls{};
};

std::mutex g_mutex;
std::atomic<uint64_t> g_bytes{0};  // received in all, for the stop benchmark
// Laid out, every byte written, before the working set is first measured, so
// that keeping each printout's record doesn't count as growth; g_recorded of
// them are filled, and printouts past the end are counted, not kept.
std::vector<Printout> g_printouts;
size_t g_recorded = 0;
size_t g_unrecorded = 0;
Printout g_current;
// Set at the end of each connection the road served.
HANDLE g_road_done = nullptr;

class TimedPipeServer final : public PipeServer {
 public:
  explicit TimedPipeServer(std::unique_ptr<PipeServer> inner) : inner_(std::move(inner)) {}
  OsStatus connect() override {
    OsStatus connected = inner_->connect();
    g_current = Printout{};
    g_tallies.calls = {};
    g_tallies.phase = "check";
    g_current.connected = Clock::now();
    return connected;
  }
  void disconnect() override {
    g_current.disconnected = Clock::now();
    g_tallies.phase = "idle";
    if (g_current.read) {
      g_current.handles = win32::open_handle_count();
      g_current.calls = g_tallies.calls;
      std::lock_guard lock(g_mutex);
      if (g_recorded < g_printouts.size()) {
        g_printouts[g_recorded++] = g_current;
      } else {
        ++g_unrecorded;
      }
    }
    g_tallies.calls = {};
    inner_->disconnect();
    SetEvent(g_road_done);
  }
  OsResult<size_t> read(void* buffer, size_t size) override {
    if (!g_current.read) {
      g_current.read = true;
      g_current.first_read = Clock::now();
      g_tallies.phase = "receive";
    }
    OsResult<size_t> got = [&] {
      TimedCall timed("pipe read");
      return inner_->read(buffer, size);
    }();
    if (got) g_bytes.fetch_add(*got);
    if (!got || *got == 0) {
      g_current.ended = Clock::now();
      g_tallies.phase = "settle";
    }
    return got;
  }
  OsResult<uint32_t> client_pid() override {
    TimedCall timed("pipe client_pid");
    return inner_->client_pid();
  }
  void* handle() const override { return inner_->handle(); }

 private:
  std::unique_ptr<PipeServer> inner_;
};

class TimedPipes final : public Pipes {
 public:
  explicit TimedPipes(Pipes& inner) : inner_(inner) {}
  OsResult<std::unique_ptr<PipeServer>> create_server(
      const std::string& path, const std::optional<std::string>& sddl) override {
    auto made = inner_.create_server(path, sddl);
    if (!made) return made;
    return std::make_unique<TimedPipeServer>(std::move(*made));
  }
  std::optional<uint32_t> probe_server_pid(const std::string& path, uint32_t flags) override {
    return inner_.probe_server_pid(path, flags);
  }
  void knock(const std::string& path, uint32_t flags) override { inner_.knock(path, flags); }

 private:
  Pipes& inner_;
};

size_t working_set() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.WorkingSetSize;
}

double mean(const std::vector<double>& values, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += values[i];
  return to > from ? sum / static_cast<double>(to - from) : 0;
}

// The value at fraction q of the sorted values, between neighbours.
double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double at = q * static_cast<double>(values.size() - 1);
  const size_t below = static_cast<size_t>(at);
  const size_t above = std::min(below + 1, values.size() - 1);
  return values[below] + (values[above] - values[below]) * (at - static_cast<double>(below));
}

double median(const std::vector<double>& values) { return quantile(values, 0.5); }

std::vector<double> slice(const std::vector<double>& values, size_t from, size_t to) {
  return std::vector<double>(values.begin() + static_cast<std::ptrdiff_t>(from),
                             values.begin() + static_cast<std::ptrdiff_t>(to));
}

// The milliseconds per printout a timed call took, over printouts [from, to).
double call_ms(const std::vector<Printout>& printouts, size_t index, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += printouts[i].calls[index].ms;
  return to > from ? sum / static_cast<double>(to - from) : 0;
}

// The mean count and milliseconds per printout of each timed call, by phase,
// the costliest first within each phase, with the means of the first and the
// last 20 printouts; then what the phase's own time holds beyond them (work
// in the service's code, and untimed calls).
void print_calls(const std::vector<Printout>& printouts, const char* phase, double phase_mean) {
  struct Row {
    size_t index;
    Tally sum;
  };
  std::vector<Row> rows;
  for (size_t i = 0; i < g_tallies.size; ++i) {
    if (std::strcmp(g_tallies.phases[i], phase) != 0) continue;
    Row row{i, {}};
    for (const Printout& p : printouts) {
      row.sum.count += p.calls[i].count;
      row.sum.ms += p.calls[i].ms;
    }
    rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end(),
            [](const Row& a, const Row& b) { return a.sum.ms > b.sum.ms; });
  const size_t count = printouts.size();
  const double n = static_cast<double>(std::max<size_t>(count, 1));
  const size_t edge = std::min<size_t>(count, 20);
  double timed = 0;
  std::printf("  %s, calls per printout: mean count, mean ms (first 20, last 20)\n", phase);
  for (const Row& row : rows) {
    std::printf("    %-34s %7.2f  %6.3f (%6.3f, %6.3f)\n", g_tallies.names[row.index],
                row.sum.count / n, row.sum.ms / n, call_ms(printouts, row.index, 0, edge),
                call_ms(printouts, row.index, count - edge, count));
    timed += row.sum.ms / n;
  }
  std::printf("    %-34s %7s  %6.3f\n", "(the rest: own work, untimed calls)", "",
              phase_mean - timed);
}

// The floor's mean milliseconds per printout for each step, in call order,
// with the means of the first and the last 20 printouts.
void print_floor_steps(const std::vector<FloorPrintout>& floor) {
  const size_t count = floor.size();
  const size_t edge = std::min<size_t>(count, 20);
  auto step_mean = [&](size_t step, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += floor[i].steps[step];
    return to > from ? sum / static_cast<double>(to - from) : 0;
  };
  std::printf("  floor, calls per printout in the road's order: mean ms (first 20, last 20)\n");
  double timed = 0;
  for (size_t step = 0; step < kFloorSteps; ++step) {
    const double all = step_mean(step, 0, count);
    timed += all;
    std::printf("    %-58s %6.3f (%6.3f, %6.3f)\n", kFloorStepNames[step], all,
                step_mean(step, 0, edge), step_mean(step, count - edge, count));
  }
  std::vector<double> total;
  for (const FloorPrintout& p : floor) total.push_back(p.total);
  std::printf("    %-58s %6.3f\n", "(the rest: untimed calls, the timing itself)",
              mean(total, 0, total.size()) - timed);
}

// The milliseconds of one printout's fixed calls: the client check's queries
// of the spooler service and the client process, and the launcher's start.
double fixed_ms(const Printout& p) {
  static const char* const kFixed[] = {"check pipe client_pid", "check services process_id",
                                       "check processes parent_pid", "check processes image_path",
                                       "check environment system_dir"};
  double sum = p.launcher_ms;
  for (const char* key : kFixed) {
    const int at = g_tallies.find(key);
    if (at >= 0) sum += p.calls[static_cast<size_t>(at)].ms;
  }
  return sum;
}

// The job folders this process delivered into, in the user's printouts folder.
std::vector<std::wstring> own_job_folders() {
  const std::wstring printouts =
      win32::wide(concat(local_app_data(), "\\Orlenby\\Tavrel\\printouts"));
  const std::wstring tail = L"-" + std::to_wstring(GetCurrentProcessId());
  std::vector<std::wstring> folders;
  WIN32_FIND_DATAW entry;
  win32::FindHandle find(FindFirstFileW((printouts + L"\\job-*").c_str(), &entry));
  if (!find) return folders;
  do {
    const std::wstring name = entry.cFileName;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name.size() > tail.size() &&
        name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
      folders.push_back(printouts + L"\\" + name);
    }
  } while (FindNextFileW(find.get(), &entry));
  return folders;
}

void remove_own_job_folders() {
  for (const std::wstring& folder : own_job_folders()) remove_tree(folder);
}

// Ends a turn that takes too long: wakes the anchors' wait for a client,
// stops the writer (so that a read waiting for it ends), wakes the wait for
// the road; if the measuring side still hasn't finished some seconds later,
// ends this process.
class Watchdog {
 public:
  explicit Watchdog(std::wstring anchor_pipe)
      : anchor_pipe_(std::move(anchor_pipe)), thread_([this] { watch(); }) {}
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  ~Watchdog() {
    finished_.store(true);
    thread_.join();
  }
  // The current turn may take `ms` milliseconds.
  void arm(const char* what, unsigned round, DWORD ms) {
    what_.store(what);
    round_.store(round);
    deadline_.store(GetTickCount64() + ms);
  }
  void disarm() { deadline_.store(0); }
  bool fired() const { return fired_.load(); }
  // The measuring side is done (the summary printed): the watchdog ends.
  void finish() { finished_.store(true); }

 private:
  void watch() {
    while (!finished_.load()) {
      Sleep(100);
      const ULONGLONG deadline = deadline_.load();
      if (deadline == 0 || GetTickCount64() < deadline || fired_.load()) continue;
      fired_.store(true);
      std::printf("the %s turn of round %u didn't end in time: the benchmark stops here\n",
                  what_.load(), round_.load() + 1);
      std::fflush(stdout);
      // A knock ends the anchors' wait for a client.
      win32::FileHandle knock(
          CreateFileW(anchor_pipe_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
      knock.reset();
      end_writer();
      SetEvent(g_road_done);
      for (int i = 0; i < 300 && !finished_.load(); ++i) Sleep(100);
      if (!finished_.load()) {
        std::printf("the measuring side is stuck: ending the process\n");
        std::fflush(stdout);
        TerminateProcess(GetCurrentProcess(), 3);
      }
    }
  }
  static void end_writer() {
    win32::ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return;
    win32::ServiceHandle spooler(OpenServiceW(manager.get(), L"Spooler", SERVICE_QUERY_STATUS));
    if (!spooler) return;
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(spooler.get(), SC_STATUS_PROCESS_INFO,
                              reinterpret_cast<BYTE*>(&status), sizeof status, &needed) ||
        status.dwProcessId == 0) {
      return;
    }
    win32::KernelHandle writer(OpenProcess(PROCESS_TERMINATE, FALSE, status.dwProcessId));
    if (writer) TerminateProcess(writer.get(), 4);
  }

  std::wstring anchor_pipe_;
  std::atomic<const char*> what_{""};
  std::atomic<unsigned> round_{0};
  std::atomic<ULONGLONG> deadline_{0};
  std::atomic<bool> fired_{false};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

// The longest a turn may take for a printout of `bytes`: a generous fixed
// part and about 4 MiB/s.
DWORD turn_bound_ms(uint64_t bytes) {
  return static_cast<DWORD>(std::min<uint64_t>(30000 + bytes / 4096, 3600000));
}

// The road composed for the benchmark: every area it uses is timed; the
// sessions, job list, printer control and file security stay in memory
// underneath.
struct TimedRoad {
  TimedRoad(const std::string& user, const std::string& sid)
      : areas(user, sid),
        pipes(*areas.platform.pipes),
        files(*areas.platform.files),
        sessions(*areas.platform.sessions),
        registry(*areas.platform.registry),
        clock(*areas.platform.clock),
        processes(*areas.platform.processes),
        process(*areas.platform.process),
        environment(*areas.platform.environment),
        services(*areas.platform.services),
        identity(*areas.platform.identity) {
    Platform& platform = areas.platform;
    platform.pipes = &pipes;
    platform.files = &files;
    platform.sessions = &sessions;
    platform.registry = &registry;
    platform.clock = &clock;
    processes.start_ms = &g_current.launcher_ms;
    platform.processes = &processes;
    platform.process = &process;
    platform.environment = &environment;
    platform.services = &services;
    platform.identity = &identity;
  }
  RoadAreas areas;
  TimedPipes pipes;
  TimedFiles files;
  TimedSessions sessions;
  TimedRegistry registry;
  TimedClock clock;
  TimedProcesses processes;
  TimedThisProcess process;
  TimedEnvironment environment;
  TimedServices services;
  TimedIdentity identity;
};

// The print service's body on its own thread, stopped with a bound.
class ServiceBody {
 public:
  explicit ServiceBody(Platform& platform) : platform_(platform) {
    thread_ = std::thread([this] {
      g_tallies.recorder = std::this_thread::get_id();
      run_print_service(platform_, /*by_hand=*/false, service_work());
      done_.store(true);
    });
    for (int i = 0; i < 200 && !pipe_listening.load(); ++i) Sleep(50);
  }
  ServiceBody(const ServiceBody&) = delete;
  ServiceBody& operator=(const ServiceBody&) = delete;
  ~ServiceBody() { stop(); }
  bool listening() const { return pipe_listening.load(); }
  bool done() const { return done_.load(); }
  // Asks the stop as the service manager's STOP would; false when the body
  // didn't end within 10 s (its thread is then left to the process's end).
  bool stop() {
    if (!thread_.joinable()) return true;
    service_control_handler(platform_, kServiceControlStop);
    for (int i = 0; i < 200 && !done_.load(); ++i) Sleep(50);
    if (!done_.load()) {
      thread_.detach();
      return false;
    }
    thread_.join();
    return true;
  }

 private:
  Platform& platform_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// The stop benchmark: one printout of `kib` KiB through the road, with a stop
// asked once `stop_after_mib` MiB have arrived.
int stop_bench(unsigned kib, unsigned stop_after_mib) {
  const std::wstring here = own_folder();
  const std::optional<RoadFolders> folders = lay_out_folders(L"tavrel-bench-");
  if (!folders) return fail("the install folder couldn't be laid out");
  InstallDir install_dir(folders->install);
  std::string user, sid;
  if (!install_dir.ok() || !own_user(user, sid)) return fail("InstallDir or the user");
  const uint64_t bytes = uint64_t{kib} * 1024;
  const DWORD measurer = GetCurrentProcessId();
  if (!write_file(here + L"\\bench_road.txt", concat(1, " ", bytes, " ", measurer, " 1\n"))) {
    return fail("bench_road.txt");
  }
  win32::KernelHandle go(CreateEventW(nullptr, FALSE, FALSE, go_event_name(measurer).c_str()));
  win32::KernelHandle road_done(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  g_road_done = road_done.get();
  if (!go || !road_done) return fail("the benchmark's events");
  TimedRoad road(user, sid);
  g_printouts.assign(1, Printout{});
  int status = 0;
  {
    StandInSpooler spooler(here + L"\\bench_road.exe");
    if (!spooler.ok()) return fail("the writer couldn't be set up as Spooler");
    ServiceBody body(road.areas.platform);
    if (!body.listening()) return fail("the print service didn't take the pipe");
    if (!spooler.start()) return fail("the writer couldn't start as Spooler");
    SetEvent(go.get());
    const ULONGLONG deadline = GetTickCount64() + turn_bound_ms(bytes);
    while (g_bytes.load() < uint64_t{stop_after_mib} * 1024 * 1024 && GetTickCount64() < deadline) {
      Sleep(5);
    }
    if (g_bytes.load() < uint64_t{stop_after_mib} * 1024 * 1024) {
      std::printf("only %llu bytes arrived in time; the stop is asked now\n",
                  static_cast<unsigned long long>(g_bytes.load()));
      status = 1;
    }
    const auto asked = Clock::now();
    const bool stopped_in_time = body.stop();
    const auto stopped = Clock::now();
    Printout last;
    {
      std::lock_guard lock(g_mutex);
      if (g_recorded > 0) last = g_printouts[g_recorded - 1];
    }
    std::printf("stop asked after %u MiB of a %u MiB printout\n", stop_after_mib, kib / 1024);
    std::printf("  received in all: %llu bytes\n", static_cast<unsigned long long>(g_bytes.load()));
    if (!stopped_in_time) {
      std::printf("  the print service didn't stop within 10 s\n");
      std::fflush(stdout);
      TerminateProcess(GetCurrentProcess(), 1);
    }
    std::printf("  stop asked to stopped: %.0f ms\n", ms_between(asked, stopped));
    std::printf("  end of that connection's work to stopped: %.0f ms\n",
                ms_between(last.disconnected, stopped));
    std::printf("  that connection: receive %.0f ms, settle and launcher %.0f ms\n",
                ms_between(last.first_read, last.ended), ms_between(last.ended, last.disconnected));
  }
  remove_own_job_folders();
  remove_tree(folders->scratch);
  return status;
}

// The per-round figures of rounds [from, to): the road's rest (its time less
// the fixed calls), the floor's, the bare loop's time, and their ratios.
struct Rounds {
  std::vector<double> road_total, road_fixed, road_rest, floor_total, floor_fixed, floor_rest, bare,
      rest_ratio, fixed_ratio, bare_ratio;
};

Rounds rounds_of(const std::vector<FloorPrintout>& floor, const std::vector<double>& bare,
                 size_t from, size_t to) {
  Rounds r;
  for (size_t i = from; i < to; ++i) {
    const Printout& p = g_printouts[i];
    const double total = ms_between(p.connected, p.disconnected);
    const double fixed = fixed_ms(p);
    r.road_total.push_back(total);
    r.road_fixed.push_back(fixed);
    r.road_rest.push_back(total - fixed);
    r.floor_total.push_back(floor[i].total);
    r.floor_fixed.push_back(floor[i].fixed());
    r.floor_rest.push_back(floor[i].total - floor[i].fixed());
    r.bare.push_back(bare[i]);
    r.rest_ratio.push_back(r.road_rest.back() / r.floor_rest.back());
    r.fixed_ratio.push_back(fixed / r.floor_fixed.back());
    r.bare_ratio.push_back(r.road_rest.back() / bare[i]);
  }
  return r;
}

void print_span(const std::vector<FloorPrintout>& floor, const std::vector<double>& bare,
                size_t from, size_t to) {
  const Rounds r = rounds_of(floor, bare, from, to);
  std::printf(
      "rounds %zu-%zu: rest road %.2f, floor %.2f ms, road/floor %.2f; fixed road/floor %.2f; "
      "bare loop %.2f ms (medians)\n",
      from + 1, to, median(r.road_rest), median(r.floor_rest), median(r.rest_ratio),
      median(r.fixed_ratio), median(r.bare));
  std::fflush(stdout);
}

void print_ratio(const char* what, const std::vector<double>& ratios) {
  std::printf("  %-44s median %.3f  (quartiles %.3f, %.3f)\n", what, median(ratios),
              quantile(ratios, 0.25), quantile(ratios, 0.75));
}

// `rounds` rounds, each one printout of `kib` KiB through the road, one
// through the floor and one through the bare loop, in rotated order. Each
// road printout is its own print job (ids from kJobId up), as the spooler
// gives them; with one_job all share kJobId and so one job folder, whose
// free-name search then grows (the floor's likewise).
int bench(unsigned rounds, unsigned kib, bool one_job) {
  const std::wstring here = own_folder();
  const std::optional<RoadFolders> folders = lay_out_folders(L"tavrel-bench-");
  if (!folders) return fail("the install folder couldn't be laid out");
  const std::wstring& scratch = folders->scratch;
  InstallDir install_dir(folders->install);
  std::string user, sid;
  if (!install_dir.ok() || !own_user(user, sid)) return fail("InstallDir or the user");
  const uint64_t bytes = uint64_t{kib} * 1024;
  const DWORD measurer = GetCurrentProcessId();
  if (!write_file(here + L"\\bench_road.txt",
                  concat(rounds * kTurns, " ", bytes, " ", measurer, " 0\n"))) {
    return fail("bench_road.txt");
  }
  std::printf(
      "%u rounds of %u KiB: in each, one printout through the print service, one through the "
      "floor (the same system calls bare), one through the bare loop, in rotated order\n",
      rounds, kib);
  std::fflush(stdout);
  win32::KernelHandle go(CreateEventW(nullptr, FALSE, FALSE, go_event_name(measurer).c_str()));
  win32::KernelHandle road_done(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  g_road_done = road_done.get();
  if (!go || !road_done) return fail("the benchmark's events");

  TimedRoad road(user, sid);
  memory::World& world = road.areas.world;
  memory::MemorySessions& sessions = road.areas.sessions;
  uint32_t next_job = kJobId;  // the id the next listing gives
  if (!one_job) {
    world.spooler.on_list = [&] {
      world.spooler.set_jobs("Tavrel", {{user, "", kTitle, next_job++, /*printing=*/true}});
    };
  }
  FloorSetup floor_setup;
  floor_setup.data_folder = folders->program_data + L"\\Tavrel";
  floor_setup.spool_folder = floor_setup.data_folder + L"\\Spool";
  floor_setup.stem = win32::wide(printout_file_name(kTitle));
  floor_setup.user = user;
  floor_setup.job_base = 1000000;
  floor_setup.one_job = one_job;

  // The anchors' pipe, made like the product pipe before the writer starts.
  const std::wstring anchor_path = anchor_pipe_path(measurer);
  win32::FileHandle anchor(
      CreateNamedPipeW(anchor_path.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                       1, 0, 65536, 0, nullptr));
  if (!anchor) return fail("the anchors' pipe");

  std::vector<FloorPrintout> floor(rounds);
  std::vector<double> bare(rounds, 0);
  std::vector<char> bare_buffer(65536);
  g_printouts.assign(rounds, Printout{});
  size_t set_before = 0, set_after_20 = 0, set_after_half = 0, set_before_stop = 0;
  size_t set_after = 0;
  long handles_before = 0, handles_after = 0;
  size_t job_folders = 0;
  size_t done = 0;  // rounds with all three turns done
  bool failed = false;
  {
    // Made before the counts are taken: it holds two service handles.
    StandInSpooler spooler(here + L"\\bench_road.exe");
    if (!spooler.ok()) return fail("the writer couldn't be set up as Spooler");
    set_before = working_set();
    handles_before = win32::open_handle_count();
    ServiceBody body(road.areas.platform);
    if (!body.listening()) return fail("the print service didn't take the pipe");
    if (!spooler.start()) return fail("the writer couldn't start as Spooler");
    Watchdog watchdog(anchor_path);
    const DWORD bound = turn_bound_ms(bytes);
    const size_t tenth = std::max<size_t>(rounds / 10, 1);
    for (unsigned round = 0; round < rounds && !failed; ++round) {
      for (unsigned place = 0; place < kTurns && !failed; ++place) {
        const Turn turn = turn_of(round, place);
        watchdog.arm(kTurnNames[static_cast<int>(turn)], round, bound);
        bool ok = false;
        if (turn == Turn::kRoad) {
          const auto recorded = [] {
            std::lock_guard lock(g_mutex);
            return g_recorded;
          };
          const size_t before = recorded();
          ResetEvent(g_road_done);
          SetEvent(go.get());
          while (recorded() == before && !watchdog.fired() &&
                 WaitForSingleObject(g_road_done, bound) == WAIT_OBJECT_0) {
          }
          ok = recorded() == before + 1;
        } else {
          SetEvent(go.get());
          ok = ConnectNamedPipe(anchor.get(), nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
          if (ok && !watchdog.fired()) {
            const auto start = Clock::now();
            if (turn == Turn::kFloor) {
              ok = floor_printout(floor_setup, anchor.get(), floor_setup.job_base + round,
                                  floor[round]);
              floor[round].total = ms_between(start, Clock::now());
            } else {
              ok = bare_printout(anchor.get(), scratch, bare_buffer);
              bare[round] = ms_between(start, Clock::now());
            }
          }
          DisconnectNamedPipe(anchor.get());
        }
        watchdog.disarm();
        if (!ok || watchdog.fired()) {
          std::printf("the %s turn of round %u failed: the figures are those of %zu rounds\n",
                      kTurnNames[static_cast<int>(turn)], round + 1, done);
          std::fflush(stdout);
          failed = true;
        }
      }
      if (failed) break;
      ++done;
      if (done == 20) set_after_20 = working_set();
      if (done == rounds / 2) set_after_half = working_set();
      if (done % tenth == 0 || done == rounds) {
        print_span(floor, bare, done - (done - 1) % tenth - 1, done);
      }
    }
    set_before_stop = working_set();
    if (!body.stop()) {
      std::printf("the print service didn't stop within 10 s\n");
      failed = true;
    }
    set_after = working_set();
    handles_after = win32::open_handle_count();
    job_folders = own_job_folders().size();
    watchdog.finish();
  }
  std::fflush(stdout);

  floor.resize(done);
  bare.resize(done);
  g_printouts.resize(done);
  const size_t n = done;
  if (n == 0) {
    remove_own_job_folders();
    remove_tree(scratch);
    return 1;
  }
  std::vector<double> check, receive, settle, launcher;
  for (const Printout& p : g_printouts) {
    check.push_back(ms_between(p.connected, p.first_read));
    receive.push_back(ms_between(p.first_read, p.ended));
    settle.push_back(ms_between(p.ended, p.disconnected) - p.launcher_ms);
    launcher.push_back(p.launcher_ms);
  }
  const Rounds all = rounds_of(floor, bare, 0, n);
  std::printf("printouts: %zu of %u KiB through the print service (asked %u)\n", n, kib, rounds);
  std::printf("per printout, connect to delivered file and launcher started (ms):\n");
  std::printf("  total        mean %.2f  median %.2f\n", mean(all.road_total, 0, n),
              median(all.road_total));
  std::printf("  client check mean %.2f  median %.2f  (fixed: spooler and process queries)\n",
              mean(check, 0, n), median(check));
  std::printf(
      "  launcher     mean %.2f  median %.2f  (fixed: the user's environment and the start as the "
      "user)\n",
      mean(launcher, 0, n), median(launcher));
  std::printf("  receive      mean %.2f  median %.2f  (pipe into the spool file, owner facts)\n",
              mean(receive, 0, n), median(receive));
  std::printf("  settle       mean %.2f  median %.2f  (owner, copy as the user, log)\n",
              mean(settle, 0, n), median(settle));
  std::printf(
      "  rest (total less the fixed calls: the client check's queries, the launcher start)"
      " mean %.2f  median %.2f\n",
      mean(all.road_rest, 0, n), median(all.road_rest));
  print_calls(g_printouts, "check", mean(check, 0, n));
  print_calls(g_printouts, "receive", mean(receive, 0, n));
  print_calls(g_printouts, "settle", mean(settle, 0, n) + mean(launcher, 0, n));
  std::fflush(stdout);
  std::printf(
      "floor (the road's system calls for each printout, bare, same sizes): %zu, total mean "
      "%.2f  median %.2f; fixed median %.2f; rest mean %.2f  median %.2f ms\n",
      n, mean(all.floor_total, 0, n), median(all.floor_total), median(all.floor_fixed),
      mean(all.floor_rest, 0, n), median(all.floor_rest));
  print_floor_steps(floor);
  std::printf("bare pipe-read, file-write, copy loop: %zu, mean %.2f  median %.2f ms\n", n,
              mean(all.bare, 0, n), median(all.bare));
  std::printf("per round, in the same round:\n");
  print_ratio("road rest / floor rest", all.rest_ratio);
  print_ratio("fixed calls, road / floor", all.fixed_ratio);
  print_ratio("road rest / bare loop", all.bare_ratio);
  if (n >= 40) {
    std::printf("  road rest / floor rest: first 20 rounds median %.3f, last 20 median %.3f\n",
                median(slice(all.rest_ratio, 0, 20)), median(slice(all.rest_ratio, n - 20, n)));
  }
  if (n >= 10) {
    std::printf("  road rest / floor rest by tenth of the run (medians):");
    for (size_t t = 0; t < 10; ++t) {
      std::printf(" %.3f", median(slice(all.rest_ratio, n * t / 10, n * (t + 1) / 10)));
    }
    std::printf("\n");
  }
  std::printf("rest / bare (median of the rounds' ratios): %.2f\n", median(all.bare_ratio));
  if (n >= 40) {
    std::printf(
        "first 20 mean %.2f ms, last 20 mean %.2f ms; rest: first 20 %.2f, last 20 %.2f; "
        "floor rest: first 20 %.2f, last 20 %.2f\n",
        mean(all.road_total, 0, 20), mean(all.road_total, n - 20, n), mean(all.road_rest, 0, 20),
        mean(all.road_rest, n - 20, n), mean(all.floor_rest, 0, 20),
        mean(all.floor_rest, n - 20, n));
  }
  std::printf(
      "working set: before %zu KiB, after 20 rounds %zu KiB, after %u %zu KiB, "
      "after all %zu KiB, after the stop %zu KiB\n",
      set_before / 1024, set_after_20 / 1024, rounds / 2, set_after_half / 1024,
      set_before_stop / 1024, set_after / 1024);
  std::printf(
      "  the benchmark's records, laid out before: %zu printouts of %zu bytes and %zu floor "
      "printouts of %zu bytes; %zu call names; %zu printouts not kept, %u calls not tallied\n",
      g_printouts.capacity(), sizeof(Printout), floor.capacity(), sizeof(FloorPrintout),
      g_tallies.size, g_unrecorded, g_tallies.dropped);
  std::printf(
      "  kept by the in-memory areas: file security %zu paths (%zu bytes of text), "
      "accounts looked up %zu, printer control events %zu, dispatcher calls %zu and "
      "reports %zu\n",
      world.security.stored(), world.security.stored_text_bytes(), sessions.looked_up.size(),
      world.spooler.events().size(), world.dispatcher.calls().size(),
      world.dispatcher.reports().size());
  std::printf(
      "handles held by the owners: before %ld, after printout 1 %ld, 20 %ld, %zu %ld, "
      "after the stop %ld\n",
      handles_before, g_printouts.front().handles, g_printouts[std::min<size_t>(n, 20) - 1].handles,
      n, g_printouts.back().handles, handles_after);
  std::printf("job ids: %s; job folders made: %zu (the floor's included)\n",
              one_job ? concat("all ", kJobId).c_str()
                      : concat(kJobId, " to ", next_job - 1, ", one per printout").c_str(),
              job_folders);
  std::printf("session tokens left open: %d\n", sessions.open_tokens());
  std::fflush(stdout);
  remove_own_job_folders();
  remove_tree(scratch);
  return failed ? 1 : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if ((argc == 4 || argc == 5) && std::wstring(argv[1]) == L"bench") {
    const bool one_job = argc == 5 && std::wstring(argv[4]) == L"one-job";
    return bench(static_cast<unsigned>(_wtoi(argv[2])), static_cast<unsigned>(_wtoi(argv[3])),
                 one_job);
  }
  if (argc == 4 && std::wstring(argv[1]) == L"stop") {
    const unsigned mib = static_cast<unsigned>(_wtoi(argv[2]));
    return stop_bench(mib * 1024, static_cast<unsigned>(_wtoi(argv[3])));
  }
  SERVICE_TABLE_ENTRYW table[] = {{kSpooler, writer_main}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) ? 0 : static_cast<int>(GetLastError());
}
