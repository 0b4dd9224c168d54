#include "platform/win32/processes.h"

// <tlhelp32.h> needs <windows.h> first.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <thread>
#include <vector>

#include "platform/win32/error.h"
#include "platform/win32/handles.h"

namespace tavrel::win32 {
namespace {

constexpr DWORD kImagePathUnits = 1024;

// Waits, without a limit, for a started program to end; its exit code.
OsResult<uint32_t> exit_code_at_end(HANDLE child) {
  if (WaitForSingleObject(child, INFINITE) == WAIT_FAILED) return os_failure(last_os_error());
  DWORD code = 0;
  if (!GetExitCodeProcess(child, &code)) return os_failure(last_os_error());
  return static_cast<uint32_t>(code);
}

}  // namespace

std::optional<std::string> Win32Processes::image_path(uint32_t pid) {
  KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, /*inherit=*/FALSE, pid));
  if (!process) return std::nullopt;
  wchar_t buffer[kImagePathUnits] = {};
  DWORD size = kImagePathUnits;
  if (!QueryFullProcessImageNameW(process.get(), /*flags=Win32 form*/ 0, buffer, &size)) {
    return std::nullopt;
  }
  return narrow(std::wstring_view(buffer, size));
}

std::optional<uint32_t> Win32Processes::parent_pid(uint32_t pid) {
  // The snapshot call gives INVALID_HANDLE_VALUE on failure, as files do.
  FileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, /*process=*/0));
  if (!snapshot) return std::nullopt;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == pid) return entry.th32ParentProcessID;
  }
  return std::nullopt;
}

OsResult<uint32_t> Win32Processes::run_and_wait(const std::string& program,
                                                const std::u16string& command_line) {
  std::wstring line(command_line.begin(), command_line.end());
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // Inheriting handles passes the launcher's standard streams on when they
  // are redirected; no new console is made.
  if (!CreateProcessW(wide(program).c_str(), line.data(), /*process_attributes=*/nullptr,
                      /*thread_attributes=*/nullptr, /*inherit_handles=*/TRUE, /*flags=*/0,
                      /*environment=*/nullptr, /*current_folder=*/nullptr, &startup, &process)) {
    return os_failure(last_os_error());
  }
  KernelHandle thread(process.hThread);
  KernelHandle child(process.hProcess);
  return exit_code_at_end(child.get());
}

namespace {

class Win32UserEnvironment final : public UserEnvironment {
 public:
  explicit Win32UserEnvironment(EnvironmentBlock block) : block_(std::move(block)) {}
  void* block() const override { return block_.get(); }

 private:
  EnvironmentBlock block_;
};

}  // namespace

OsResult<std::unique_ptr<UserEnvironment>> Win32Processes::user_environment(
    const UserToken& token) {
  void* block = nullptr;
  if (!CreateEnvironmentBlock(&block, static_cast<HANDLE>(token.handle()), /*inherit=*/FALSE)) {
    return os_failure(last_os_error());
  }
  return std::make_unique<Win32UserEnvironment>(EnvironmentBlock(block));
}

OsStatus Win32Processes::start_as_user(const UserToken& token, const std::string& program,
                                       const std::string& command_line,
                                       const std::string& current_folder,
                                       const UserEnvironment* environment) {
  std::wstring desktop = L"winsta0\\default";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.lpDesktop = desktop.data();
  std::wstring line = wide(command_line);
  PROCESS_INFORMATION process = {};
  const BOOL started = CreateProcessAsUserW(
      static_cast<HANDLE>(token.handle()), wide(program).c_str(), line.data(),
      /*process_attributes=*/nullptr,
      /*thread_attributes=*/nullptr, /*inherit_handles=*/FALSE, CREATE_UNICODE_ENVIRONMENT,
      environment != nullptr ? environment->block() : nullptr, wide(current_folder).c_str(),
      &startup, &process);
  if (!started) return os_failure(last_os_error());
  // Declared so that the thread's handle is closed first, then the process's.
  KernelHandle child(process.hProcess);
  KernelHandle thread(process.hThread);
  return {};
}

namespace {

// Reads a pipe to its end into `out`.
void read_all(HANDLE pipe, std::string& out) {
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, /*overlapped=*/nullptr) && got > 0) {
    out.append(buffer, got);
  }
}

// A pipe whose write end the child inherits and whose read end stays here.
struct OutputPipe {
  FileHandle read;
  FileHandle write;
};

OsResult<OutputPipe> output_pipe() {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, /*descriptor=*/nullptr, /*inherit=*/TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, /*size=*/0)) return os_failure(last_os_error());
  OutputPipe pipe{FileHandle(read), FileHandle(write)};
  if (!SetHandleInformation(pipe.read.get(), HANDLE_FLAG_INHERIT, 0)) {
    return os_failure(last_os_error());
  }
  return pipe;
}

}  // namespace

OsResult<CapturedRun> Win32Processes::run_captured(const std::string& program,
                                                   const std::u16string& command_line) {
  auto output = output_pipe();
  if (!output) return os_failure(output.error());
  auto error = output_pipe();
  if (!error) return os_failure(error.error());
  // Standard input is the null device: the child reads end of input at once.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, /*descriptor=*/nullptr, /*inherit=*/TRUE};
  FileHandle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, /*flags=*/0, /*template=*/nullptr));
  if (!input) return os_failure(last_os_error());

  std::wstring line(command_line.begin(), command_line.end());
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = output->write.get();
  startup.hStdError = error->write.get();
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(wide(program).c_str(), line.data(), /*process_attributes=*/nullptr,
                      /*thread_attributes=*/nullptr, /*inherit_handles=*/TRUE, /*flags=*/0,
                      /*environment=*/nullptr, /*current_folder=*/nullptr, &startup, &process)) {
    return os_failure(last_os_error());
  }
  KernelHandle thread(process.hThread);
  KernelHandle child(process.hProcess);
  // Only the child holds the write ends now, so the reads end with it.
  input.reset();
  output->write.reset();
  error->write.reset();

  // Both streams at once: a child that fills one pipe while the other is
  // read would otherwise wait for ever.
  CapturedRun run;
  std::thread error_reader([&] { read_all(error->read.get(), run.error); });
  read_all(output->read.get(), run.output);
  error_reader.join();

  const OsResult<uint32_t> code = exit_code_at_end(child.get());
  if (!code) return os_failure(code.error());
  run.exit_code = *code;
  return run;
}

}  // namespace tavrel::win32
