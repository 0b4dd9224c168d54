#pragma once
// What the stand-in spoolers share: sending a file into a pipe as the
// spooler writes a job to a port, and their status reports as a service.

#include <windows.h>

#include <string>
#include <vector>

namespace tavrel::wine_test {

inline constexpr DWORD kSendChunkBytes = 65536;

// Sends the file's bytes into the pipe in 64 KiB writes, as the spooler
// writes a job to a port. Gives "ok <bytes>" or "failed <step> <error>" and
// leaves the pipe open in `pipe_out` (the caller closes it).
inline std::string send_file_to_pipe(const std::wstring& file_path, const std::wstring& pipe_path,
                                     HANDLE& pipe_out) {
  pipe_out = INVALID_HANDLE_VALUE;
  const HANDLE file = CreateFileW(file_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "failed open-file " + std::to_string(GetLastError());
  if (!WaitNamedPipeW(pipe_path.c_str(), 10000)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    return "failed wait-pipe " + std::to_string(error);
  }
  const HANDLE pipe =
      CreateFileW(pipe_path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    return "failed open-pipe " + std::to_string(error);
  }
  pipe_out = pipe;
  std::vector<char> buffer(kSendChunkBytes);
  unsigned long long total = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer.data(), kSendChunkBytes, &got, nullptr) || got == 0) break;
    DWORD put = 0;
    if (!WriteFile(pipe, buffer.data(), got, &put, nullptr) || put != got) {
      const DWORD error = GetLastError();
      CloseHandle(file);
      return "failed write " + std::to_string(error);
    }
    total += got;
  }
  CloseHandle(file);
  return "ok " + std::to_string(total);
}

// Reports the stand-in service's state; while RUNNING it takes STOP.
inline void report_service_state(SERVICE_STATUS_HANDLE handle, DWORD state) {
  SERVICE_STATUS status = {};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  SetServiceStatus(handle, &status);
}

}  // namespace tavrel::wine_test
