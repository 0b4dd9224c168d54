#pragma once
// What the road program and its benchmark share: the laid-out install
// folder, InstallDir, the stand-in "Spooler" service, the composed platform.
// <windows.h> comes first.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
#include <sddl.h>
#include <shlobj.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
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

namespace road {

using namespace tavrel;
using namespace std::chrono_literals;

inline constexpr const wchar_t* kProductKey = L"SOFTWARE\\Orlenby\\Tavrel";
inline constexpr uint32_t kJobId = 7;
inline constexpr const char* kTitle = "Microsoft Word - Road test.docx";

inline std::wstring own_folder() {
  wchar_t path[MAX_PATH] = {};
  const DWORD units = GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring full(path, units);
  return full.substr(0, full.find_last_of(L'\\'));
}

inline bool write_file(const std::wstring& path, const std::string& bytes) {
  win32::FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file &&
         WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

inline std::optional<std::string> read_file(const std::wstring& path) {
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

inline void remove_tree(const std::wstring& folder) {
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
inline std::vector<std::wstring> files_in(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  win32::FindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &entry));
  if (!find) return names;
  do {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(entry.cFileName);
  } while (FindNextFileW(find.get(), &entry));
  return names;
}

inline std::string local_app_data() {
  wchar_t* path = nullptr;
  SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path);
  std::string text = win32::string_from_wide_ptr(path);
  CoTaskMemFree(path);
  return text;
}

// This process's user: account name (as LookupAccountSidW gives it) and SID.
inline bool own_user(std::string& name, std::string& sid) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  win32::KernelHandle token(raw);
  std::vector<unsigned char> buffer(512);
  DWORD needed = 0;
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()),
                           &needed)) {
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

inline DWORD service_state(SC_HANDLE service) {
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                       sizeof status, &needed);
  return status.dwCurrentState;
}

inline bool wait_for_state(SC_HANDLE service, DWORD state) {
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
                               SERVICE_NO_CHANGE, line.c_str(), nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr) != 0;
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
                          KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr) == ERROR_SUCCESS;
    if (!ok_) return;
    ok_ =
        RegSetValueExW(key, L"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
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
  void* handle() const override { return inner_->handle(); }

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
  std::optional<uint32_t> probe_server_pid(const std::string& pipe_path,
                                           uint32_t client_flags) override {
    return inner_.probe_server_pid(pipe_path, client_flags);
  }
  void knock(const std::string& pipe_path, uint32_t client_flags) override {
    inner_.knock(pipe_path, client_flags);
  }
  std::atomic<bool> open{false};

 private:
  Pipes& inner_;
};

// The road's folders: a scratch folder named by `tag` and this process, with
// ProgramData pointed into it, and an install folder laid out with the real
// launcher and version 1.0 holding the recording tavrel-cli.exe.
struct RoadFolders {
  std::wstring scratch;
  std::wstring program_data;
  std::wstring install;
};

inline std::optional<RoadFolders> lay_out_folders(const std::wstring& tag) {
  const std::wstring here = own_folder();
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  RoadFolders folders;
  folders.scratch = std::wstring(temp) + tag + std::to_wstring(GetCurrentProcessId());
  remove_tree(folders.scratch);
  CreateDirectoryW(folders.scratch.c_str(), nullptr);
  folders.program_data = folders.scratch + L"\\ProgramData";
  CreateDirectoryW(folders.program_data.c_str(), nullptr);
  SetEnvironmentVariableW(L"ProgramData", folders.program_data.c_str());
  folders.install = folders.scratch + L"\\install";
  const std::wstring& install = folders.install;
  CreateDirectoryW(install.c_str(), nullptr);
  CreateDirectoryW((install + L"\\versions").c_str(), nullptr);
  CreateDirectoryW((install + L"\\versions\\1.0").c_str(), nullptr);
  if (!CopyFileW((here + L"\\bin\\Tavrel.exe").c_str(), (install + L"\\Tavrel.exe").c_str(),
                 FALSE) ||
      !CopyFileW((here + L"\\tavrel_cli.exe").c_str(),
                 (install + L"\\versions\\1.0\\tavrel-cli.exe").c_str(), FALSE) ||
      !write_file(install + L"\\current.txt", "1.0\r\n")) {
    return std::nullopt;
  }
  return folders;
}

// The areas Wine can't provide, in memory, over every other area Win32: file
// security (the program's own folders closed to all but administrators, as
// its installer leaves them), the session list handing back a real duplicate
// of this process's token (its SID read from the session's record, its known
// folder for real), the printer's job list with one printing job of `user`,
// the printer's control and the status reports.
class RoadAreas {
 public:
  RoadAreas(const std::string& user, const std::string& sid, const std::string& title = kTitle)
      : platform(win32::platform()),
        files(*platform.files, world.security),
        identity(*platform.identity) {
    sessions.sessions = {{1, kSessionActive, user, sid}};
    sessions.accounts[user] = {sid, true};
    sessions.token_source = [](const memory::MemorySessions::Session&) {
      return win32::duplicate_own_token();
    };
    Sessions* real_sessions = platform.sessions;
    sessions.app_data_source = [real_sessions](const UserToken& token) {
      return real_sessions->local_app_data(token);
    };
    world.spooler.set_jobs("Tavrel", {{user, "", title, kJobId, /*printing=*/true}});
    platform.files = &files;
    platform.security = &world.security;
    platform.sessions = &sessions;
    platform.identity = &identity;
    platform.spooler = &world.spooler;
    platform.dispatcher = &world.dispatcher;
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    for (const std::string& path : program_paths_to_check(platform, win32::narrow(self))) {
      world.security.set(path, "O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)");
    }
  }
  RoadAreas(const RoadAreas&) = delete;
  RoadAreas& operator=(const RoadAreas&) = delete;

  memory::World world;
  Platform platform;
  memory::TrackingFiles files;
  memory::RecordedSidIdentity identity;
  memory::MemorySessions sessions;
};

// The SHA-256 of a file's bytes as 64 lower-case hex digits, read in pieces
// (a file of any size), and its size; none when it can't be read.
struct FileDigest {
  std::string sha256;
  uint64_t size = 0;
};

inline std::optional<FileDigest> digest_file(const std::wstring& path) {
  win32::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return std::nullopt;
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) {
    return std::nullopt;
  }
  BCRYPT_HASH_HANDLE hash = nullptr;
  std::optional<FileDigest> digest;
  if (BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0) {
    FileDigest made;
    std::vector<unsigned char> buffer(1 << 20);
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                          nullptr) != 0) &&
           got > 0) {
      if (BCryptHashData(hash, buffer.data(), got, 0) != 0) ok = false;
      if (!ok) break;
      made.size += got;
    }
    unsigned char value[32] = {};
    if (ok && BCryptFinishHash(hash, value, sizeof value, 0) == 0) {
      made.sha256 = hex_digits(value, sizeof value);
      digest = made;
    }
    BCryptDestroyHash(hash);
  }
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return digest;
}

inline int fail(const char* step) {
  std::fprintf(stderr, "road: %s\n", step);
  return 1;
}

// A real PDF, larger than the pipe's 64 KiB buffer, so that the spooler is
// still writing (and running) while its connection is checked.
inline std::string sample_pdf() {
  return "%PDF-1.4\n"
         "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
         "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
         "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >> endobj\n"
         "trailer << /Root 1 0 R >>\n"
         "%%EOF\n" +
         std::string(200000, ' ');
}

}  // namespace road
