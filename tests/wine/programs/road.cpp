// One printout along the whole road under Wine: the print service's own code
// with Win32 for pipes, processes, the service manager, files and folders,
// the registry, impersonation, known folders, environment blocks and process
// start, and in-memory areas only where Wine has nothing to offer. A stand-in
// spooler, started as the prefix's "Spooler" service, writes a real PDF into
// \\.\pipe\Tavrel; the printout lands in the user's job folder and the
// launcher runs a recording tavrel-cli.exe.
//
// Use: road. Prints where the printout went, the service's log lines and the
// areas that were in memory; exit code 0 when every step was seen.
#include <windows.h>

#include <sddl.h>
#include <shlobj.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "platform/memory/tracking.h"
#include "platform/memory/world.h"
#include "platform/win32/error.h"
#include "platform/win32/handles.h"
#include "platform/win32/platform.h"
#include "platform/win32/sessions.h"
#include "print_service/entry.h"
#include "print_service/flags.h"
#include "print_service/server.h"
#include "shared/acl.h"

namespace {

using namespace tavrel;
using namespace std::chrono_literals;

constexpr const wchar_t* kProductKey = L"SOFTWARE\\Orlenby\\Tavrel";
constexpr uint32_t kJobId = 7;
constexpr const char* kTitle = "Microsoft Word - Road test.docx";

std::wstring own_folder() {
  wchar_t path[MAX_PATH] = {};
  const DWORD units = GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring full(path, units);
  return full.substr(0, full.find_last_of(L'\\'));
}

bool write_file(const std::wstring& path, const std::string& bytes) {
  win32::FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file && WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                           nullptr) &&
         written == bytes.size();
}

std::optional<std::string> read_file(const std::wstring& path) {
  win32::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    bytes.append(buffer, got);
  }
  return bytes;
}

void remove_tree(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  win32::FindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &entry));
  if (find) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        remove_tree(path);
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(find.get(), &entry));
  }
  RemoveDirectoryW(folder.c_str());
}

// The files of a folder (no sub-folders).
std::vector<std::wstring> files_in(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  win32::FindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &entry));
  if (!find) return names;
  do {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(entry.cFileName);
  } while (FindNextFileW(find.get(), &entry));
  return names;
}

std::string local_app_data() {
  wchar_t* path = nullptr;
  SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path);
  std::string text = win32::string_from_wide_ptr(path);
  CoTaskMemFree(path);
  return text;
}

// This process's user: account name (as LookupAccountSidW gives it) and SID.
bool own_user(std::string& name, std::string& sid) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  win32::KernelHandle token(raw);
  std::vector<unsigned char> buffer(512);
  DWORD needed = 0;
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(),
                           static_cast<DWORD>(buffer.size()), &needed)) {
    return false;
  }
  PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  wchar_t account[256];
  wchar_t domain[256];
  DWORD account_size = 256;
  DWORD domain_size = 256;
  SID_NAME_USE use;
  if (!LookupAccountSidW(nullptr, user, account, &account_size, domain, &domain_size, &use)) {
    return false;
  }
  name = win32::narrow(account);
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(user, &text)) return false;
  sid = win32::string_from_wide_ptr(text);
  LocalFree(text);
  return true;
}

DWORD service_state(SC_HANDLE service) {
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                       sizeof status, &needed);
  return status.dwCurrentState;
}

bool wait_for_state(SC_HANDLE service, DWORD state) {
  for (int i = 0; i < 150; ++i) {
    if (service_state(service) == state) return true;
    Sleep(100);
  }
  return false;
}

// The prefix's "Spooler" service with the stand-in as its binary for the
// value's life; the old binary is put back afterwards.
class StandInSpooler {
 public:
  explicit StandInSpooler(const std::wstring& program) {
    manager_.reset(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager_) return;
    spooler_.reset(OpenServiceW(manager_.get(), L"Spooler", SERVICE_ALL_ACCESS));
    if (!spooler_) return;
    DWORD needed = 0;
    QueryServiceConfigW(spooler_.get(), nullptr, 0, &needed);
    std::vector<uint64_t> buffer(needed / 8 + 1);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    if (!QueryServiceConfigW(spooler_.get(), config, static_cast<DWORD>(buffer.size() * 8),
                             &needed)) {
      return;
    }
    original_ = config->lpBinaryPathName;
    stop();
    const std::wstring line = L"\"" + program + L"\"";
    ok_ = ChangeServiceConfigW(spooler_.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                               SERVICE_NO_CHANGE, line.c_str(), nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr) != 0;
  }
  ~StandInSpooler() {
    if (!spooler_ || original_.empty()) return;
    stop();
    ChangeServiceConfigW(spooler_.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                         original_.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  bool ok() const { return ok_; }
  bool start() { return StartServiceW(spooler_.get(), 0, nullptr) != 0; }

 private:
  void stop() {
    if (service_state(spooler_.get()) == SERVICE_STOPPED) return;
    SERVICE_STATUS status{};
    ControlService(spooler_.get(), SERVICE_CONTROL_STOP, &status);
    wait_for_state(spooler_.get(), SERVICE_STOPPED);
  }
  win32::ServiceHandle manager_;
  win32::ServiceHandle spooler_;
  std::wstring original_;
  bool ok_ = false;
};

// InstallDir in the 64-bit view for the value's life.
class InstallDir {
 public:
  explicit InstallDir(const std::wstring& folder) {
    HKEY key = nullptr;
    ok_ = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0,
                          KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key,
                          nullptr) == ERROR_SUCCESS;
    if (!ok_) return;
    ok_ = RegSetValueExW(key, L"InstallDir", 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(folder.c_str()),
                         static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))) ==
          ERROR_SUCCESS;
    RegCloseKey(key);
  }
  ~InstallDir() { RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kProductKey, KEY_WOW64_64KEY, 0); }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

// Wine's service manager answers no query about a service while its start
// is still going on (Windows does), so the client check of a connection
// made during StartServiceW would not know the spooler. The gate holds each
// accepted connection until the start has returned.
class GatedPipeServer final : public PipeServer {
 public:
  GatedPipeServer(std::unique_ptr<PipeServer> inner, std::atomic<bool>& open)
      : inner_(std::move(inner)), open_(open) {}
  OsStatus connect() override {
    OsStatus connected = inner_->connect();
    for (int i = 0; i < 400 && !open_.load(); ++i) Sleep(25);
    return connected;
  }
  void disconnect() override { inner_->disconnect(); }
  OsResult<size_t> read(void* buffer, size_t size) override { return inner_->read(buffer, size); }
  OsResult<uint32_t> client_pid() override { return inner_->client_pid(); }
  OsStatus impersonate_client() override { return inner_->impersonate_client(); }

 private:
  std::unique_ptr<PipeServer> inner_;
  std::atomic<bool>& open_;
};

class GatedPipes final : public Pipes {
 public:
  explicit GatedPipes(Pipes& inner) : inner_(inner) {}
  OsResult<std::unique_ptr<PipeServer>> create_server(
      const std::string& pipe_path, const std::optional<std::string>& sddl) override {
    auto made = inner_.create_server(pipe_path, sddl);
    if (!made) return made;
    return std::make_unique<GatedPipeServer>(std::move(*made), open);
  }
  std::optional<uint32_t> probe_server_pid(const std::string& pipe_path) override {
    return inner_.probe_server_pid(pipe_path);
  }
  void knock(const std::string& pipe_path) override { inner_.knock(pipe_path); }
  std::atomic<bool> open{false};

 private:
  Pipes& inner_;
};

int fail(const char* step) {
  std::fprintf(stderr, "road: %s\n", step);
  return 1;
}

// A real PDF, larger than the pipe's 64 KiB buffer, so that the spooler is
// still writing (and running) while its connection is checked.
std::string sample_pdf() {
  return "%PDF-1.4\n"
         "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
         "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
         "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >> endobj\n"
         "trailer << /Root 1 0 R >>\n"
         "%%EOF\n" +
         std::string(200000, ' ');
}

int run_road() {
  const std::wstring here = own_folder();
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring scratch =
      std::wstring(temp) + L"tavrel-road-" + std::to_wstring(GetCurrentProcessId());
  remove_tree(scratch);
  CreateDirectoryW(scratch.c_str(), nullptr);
  const std::wstring program_data = scratch + L"\\ProgramData";
  CreateDirectoryW(program_data.c_str(), nullptr);
  SetEnvironmentVariableW(L"ProgramData", program_data.c_str());

  // The install folder: the real launcher, version 1.0 with the recorder.
  const std::wstring install = scratch + L"\\install";
  CreateDirectoryW(install.c_str(), nullptr);
  CreateDirectoryW((install + L"\\versions").c_str(), nullptr);
  CreateDirectoryW((install + L"\\versions\\1.0").c_str(), nullptr);
  if (!CopyFileW((here + L"\\bin\\Tavrel.exe").c_str(), (install + L"\\Tavrel.exe").c_str(),
                 FALSE) ||
      !CopyFileW((here + L"\\tavrel_cli.exe").c_str(),
                 (install + L"\\versions\\1.0\\tavrel-cli.exe").c_str(), FALSE) ||
      !write_file(install + L"\\current.txt", "1.0\r\n")) {
    return fail("the install folder couldn't be laid out");
  }
  InstallDir install_dir(install);
  if (!install_dir.ok()) return fail("InstallDir couldn't be written");

  const std::string pdf = sample_pdf();
  const std::wstring pdf_path = scratch + L"\\sent.pdf";
  if (!write_file(pdf_path, pdf) ||
      !write_file(here + L"\\stand_in_spooler.txt", win32::narrow(pdf_path) + "\n")) {
    return fail("the printout to send couldn't be written");
  }
  DeleteFileW((here + L"\\stand_in_spooler.result").c_str());

  std::string user;
  std::string sid;
  if (!own_user(user, sid)) return fail("this process's user couldn't be read");

  // Wine has no file security, sessions, printer jobs or printer.
  memory::World world;
  Platform platform = win32::platform();
  memory::TrackingFiles files(*platform.files, world.security);
  memory::MemorySessions sessions;
  sessions.sessions = {{1, kSessionActive, user, sid}};
  sessions.accounts[user] = {sid, true};
  sessions.token_source = [](const memory::MemorySessions::Session&) {
    return win32::duplicate_own_token();
  };
  world.jobs.set_jobs("Tavrel", {{user, "", kTitle, kJobId, /*printing=*/true}});
  world.printer_control.port = "FILE:";
  world.printer_control.paused = true;
  platform.files = &files;
  platform.security = &world.security;
  platform.sessions = &sessions;
  platform.jobs = &world.jobs;
  platform.printer_control = &world.printer_control;
  platform.dispatcher = &world.dispatcher;
  // Whoever installs the program closes its folders to all but administrators.
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  for (const std::string& path : program_paths_to_check(platform, win32::narrow(self))) {
    world.security.set(path, "O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)");
  }
  GatedPipes pipes(*platform.pipes);
  platform.pipes = &pipes;

  std::atomic<bool> body_done{false};
  std::thread body([&] {
    run_print_service(platform, /*by_hand=*/false, service_work());
    body_done.store(true);
  });
  for (int i = 0; i < 200 && !pipe_listening.load(); ++i) Sleep(50);

  int result = 0;
  std::wstring delivered;
  std::vector<std::u16string> recorded;
  const std::wstring job_folder = win32::wide(
      concat(local_app_data(), "\\Orlenby\\Tavrel\\printouts\\job-", kJobId, "-",
             static_cast<uint32_t>(GetCurrentProcessId())));
  {
    StandInSpooler spooler(here + L"\\stand_in_spooler.exe");
    if (!pipe_listening.load()) {
      result = fail("the print service didn't take the pipe");
    } else if (!spooler.ok() || !spooler.start()) {
      result = fail("the stand-in spooler couldn't be started as the Spooler service");
    } else {
      for (int i = 0; i < 100; ++i) {
        const auto pid = platform.services->process_id("Spooler");
        if (pid && *pid) break;
        Sleep(50);
      }
      pipes.open.store(true);
      for (int i = 0; i < 300 && delivered.empty(); ++i) {
        const auto names = files_in(job_folder);
        if (!names.empty()) delivered = job_folder + L"\\" + names.front();
        if (delivered.empty()) Sleep(100);
      }
      const std::wstring args = install + L"\\versions\\1.0\\args.bin";
      for (int i = 0; i < 200 && !read_file(args); ++i) Sleep(100);
      if (const auto bytes = read_file(args)) {
        std::u16string units(reinterpret_cast<const char16_t*>(bytes->data()), bytes->size() / 2);
        for (size_t start = 0, end; (end = units.find(u'\0', start)) != std::u16string::npos;
             start = end + 1) {
          recorded.push_back(units.substr(start, end - start));
        }
      }
    }
    pipes.open.store(true);
    // The stop, as the service manager's STOP would give it.
    service_control_handler(platform, kServiceControlStop);
    for (int i = 0; i < 200 && !body_done.load(); ++i) Sleep(50);
  }
  if (!body_done.load()) {
    std::fprintf(stderr, "road: the print service didn't stop\n");
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 1);
  }
  body.join();

  const auto got = delivered.empty() ? std::nullopt : read_file(delivered);
  std::printf("printout sent: %zu bytes by the stand-in spooler (the Spooler service)\n",
              pdf.size());
  if (got) {
    std::printf("delivered to: %s\n", win32::narrow(delivered).c_str());
    std::printf("same bytes as sent: %s\n", *got == pdf ? "yes" : "NO");
    if (*got != pdf) result = 1;
  } else {
    std::printf("delivered to: nowhere\n");
    result = 1;
  }
  const std::u16string want = delivered.empty() ? u"" : std::u16string(
      reinterpret_cast<const char16_t*>(delivered.c_str()));
  std::printf("tavrel-cli.exe started by Tavrel.exe with: %s\n",
              recorded.empty() ? "(it never ran)"
                               : win32::narrow(reinterpret_cast<const wchar_t*>(
                                                   recorded.front().c_str()))
                                     .c_str());
  if (recorded != std::vector<std::u16string>{want}) result = 1;
  std::printf("printer.log:\n");
  const auto log = read_file(program_data + L"\\Tavrel\\Spool\\printer.log");
  std::fwrite(log ? log->data() : "(none)\r\n", 1, log ? log->size() : 8, stdout);
  std::printf(
      "in memory, as Wine has none: file security, the session list (with a real duplicate of "
      "this program's token), the printer's job list, the printer's control, the service status "
      "reports, the security of the program's folders\n");
  std::string trail;
  for (const std::string& event : world.printer_control.events()) trail += " " + event;
  std::printf("the printer's control calls:%s\n", trail.c_str());
  if (sessions.open_tokens() != 0) result = fail("a session token was left open");
  remove_tree(scratch);
  return result;
}

}  // namespace

int wmain() { return run_road(); }
