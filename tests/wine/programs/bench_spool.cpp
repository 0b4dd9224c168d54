// Benchmark of the read loop under Wine: spool_printout from a real pipe
// into a real file, against a bare ReadFile/WriteFile loop with the same
// 64 KiB buffer over the same kind of pipe, in the same run; and the peak
// working set at two printout sizes. Run it with tools/bench-spool.
//
// Use: bench_spool bench <MiB> <runs> <folder>
//      bench_spool write <pipe> <bytes>   (the writing side, started by bench)
// <psapi.h> needs <windows.h> first.
// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/memory/spooler.h"
#include "platform/win32/error.h"
#include "platform/win32/handles.h"
#include "platform/win32/platform.h"
#include "print_service/connection.h"

namespace {

using tavrel::win32::FileHandle;
using tavrel::win32::wide;

constexpr DWORD kChunk = 65536;
constexpr uint64_t kMiB = 1024 * 1024;

int write_side(const wchar_t* pipe_path, uint64_t bytes) {
  if (!WaitNamedPipeW(pipe_path, 10000)) return 2;
  FileHandle pipe(CreateFileW(pipe_path, GENERIC_WRITE, /*share=*/0, nullptr, OPEN_EXISTING,
                              /*flags=*/0, nullptr));
  if (!pipe) return 3;
  std::vector<char> buffer(kChunk, 'p');
  while (bytes > 0) {
    const DWORD n = static_cast<DWORD>(std::min<uint64_t>(bytes, kChunk));
    DWORD put = 0;
    if (!WriteFile(pipe.get(), buffer.data(), n, &put, nullptr) || put != n) return 4;
    bytes -= n;
  }
  return 0;
}

// Starts the writing side for `bytes` on `pipe_path`; gives its process.
HANDLE start_writer(const std::string& pipe_path, uint64_t bytes) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command =
      L"\"" + std::wstring(self) + L"\" write " + wide(pipe_path) + L" " + std::to_wstring(bytes);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return nullptr;
  }
  CloseHandle(info.hThread);
  return info.hProcess;
}

void finish_writer(HANDLE process) {
  WaitForSingleObject(process, INFINITE);
  CloseHandle(process);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One printout through the service's own code: Win32 pipes and files.
double spool_run(tavrel::Platform& platform, const std::string& pipe_path,
                 const std::string& file_path, uint64_t bytes) {
  auto server = platform.pipes->create_server(pipe_path, std::nullopt);
  if (!server) return -1;
  const HANDLE writer = start_writer(pipe_path, bytes);
  if (!writer || !(*server)->connect()) return -1;
  const auto start = std::chrono::steady_clock::now();
  auto file = platform.files->create_new(file_path);
  if (!file) return -1;
  std::vector<unsigned char> buffer(tavrel::kReadBufferBytes);
  const auto outcome = tavrel::spool_printout(platform, **server, **file, buffer);
  file->reset();
  const double took = seconds_since(start);
  finish_writer(writer);
  DeleteFileW(wide(file_path).c_str());
  return outcome.byte_count == bytes ? took : -1;
}

// The same printout through a bare loop.
double bare_run(const std::string& pipe_path, const std::string& file_path, uint64_t bytes) {
  FileHandle pipe(
      CreateNamedPipeW(wide(pipe_path).c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                       /*instances=*/1, /*out=*/0, /*in=*/kChunk, /*timeout=*/0, nullptr));
  if (!pipe) return -1;
  const HANDLE writer = start_writer(pipe_path, bytes);
  if (!writer) return -1;
  if (!ConnectNamedPipe(pipe.get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return -1;
  const auto start = std::chrono::steady_clock::now();
  FileHandle file(CreateFileW(wide(file_path).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return -1;
  std::vector<char> buffer(kChunk);
  uint64_t total = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(pipe.get(), buffer.data(), kChunk, &got, nullptr) || got == 0) break;
    DWORD put = 0;
    if (!WriteFile(file.get(), buffer.data(), got, &put, nullptr) || put != got) return -1;
    total += got;
  }
  file.reset();
  const double took = seconds_since(start);
  finish_writer(writer);
  DeleteFileW(wide(file_path).c_str());
  return total == bytes ? took : -1;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double peak_mib() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  return static_cast<double>(counters.PeakWorkingSetSize) / kMiB;
}

int bench(uint64_t mib, int runs, const std::string& folder) {
  tavrel::memory::MemorySpooler spooler;  // Wine has no printer; the rest is Win32
  tavrel::Platform platform = tavrel::win32::platform();
  platform.spooler = &spooler;
  const std::string pipe_path =
      "\\\\.\\pipe\\tavrel-bench-" + std::to_string(GetCurrentProcessId());
  const std::string file_path = tavrel::join_path(folder, "print-bench.pdf");

  // Peak working set: idle, after a 64 MiB printout, after a 256 MiB one.
  const double idle = peak_mib();
  if (spool_run(platform, pipe_path, file_path, 64 * kMiB) < 0) return 5;
  const double at64 = peak_mib();
  if (spool_run(platform, pipe_path, file_path, 256 * kMiB) < 0) return 5;
  const double at256 = peak_mib();
  std::printf(
      "peak working set: idle %.1f MiB, after 64 MiB %.1f MiB (+%.1f), after 256 MiB "
      "%.1f MiB (+%.1f)\n",
      idle, at64, at64 - idle, at256, at256 - idle);

  const uint64_t bytes = mib * kMiB;
  std::vector<double> spooled, bare;
  for (int i = 0; i < runs; ++i) {
    const double s = spool_run(platform, pipe_path, file_path, bytes);
    const double b = bare_run(pipe_path, file_path, bytes);
    if (s < 0 || b < 0) return 6;
    spooled.push_back(s);
    bare.push_back(b);
    std::printf("run %d: spool_printout %.3f s (%.0f MiB/s), bare loop %.3f s (%.0f MiB/s)\n",
                i + 1, s, mib / s, b, mib / b);
  }
  const double ms = median(spooled), mb = median(bare);
  std::printf(
      "median of %d runs of %llu MiB: spool_printout %.0f MiB/s, bare loop %.0f MiB/s, "
      "ratio %.2f\n",
      runs, static_cast<unsigned long long>(mib), mib / ms, mib / mb, mb / ms);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wstring(argv[1]) == L"write") return write_side(argv[2], _wtoi64(argv[3]));
  if (argc == 5 && std::wstring(argv[1]) == L"bench") {
    return bench(_wtoi64(argv[2]), _wtoi(argv[3]), tavrel::win32::narrow(argv[4]));
  }
  std::fputs("Use: bench_spool bench <MiB> <runs> <folder>\n", stderr);
  return 2;
}
