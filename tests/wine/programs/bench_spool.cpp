// Benchmark of the read loop under Wine: spool_printout from a real pipe
// into a real file, against a bare ReadFile/WriteFile loop with the same
// 64 KiB buffer over the same kind of pipe and against the pipe read alone
// (what limits both under Wine), in paired rounds of rotated order; and the
// peak working set at two printout sizes. Every wait is bounded. Run it with
// tools/bench-spool.
//
// Use: bench_spool bench <MiB> <rounds> <folder>
//      bench_spool write <pipe> <bytes>   (the writing side, started by bench)
// <psapi.h> needs <windows.h> first.
// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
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

// The longest a writer may take for `bytes`: a fixed part and about 4 MiB/s.
DWORD writer_bound_ms(uint64_t bytes) {
  return static_cast<DWORD>(std::min<uint64_t>(20000 + bytes / 4096, 3600000));
}

// Keeps every wait of one run bounded: a writer that outlives its bound is
// ended (so a read waiting for it ends), and one that ended without having
// connected gets a knock on the pipe in its place (so the wait for a client
// ends). Its end waits out the writer's exit.
class WriterGuard {
 public:
  WriterGuard(HANDLE writer, const std::string& pipe_path, uint64_t bytes)
      : writer_(writer), pipe_path_(wide(pipe_path)), bound_(writer_bound_ms(bytes)) {
    if (writer_) thread_ = std::thread([this] { watch(); });
  }
  WriterGuard(const WriterGuard&) = delete;
  WriterGuard& operator=(const WriterGuard&) = delete;
  ~WriterGuard() {
    if (thread_.joinable()) thread_.join();
    if (writer_) CloseHandle(writer_);
  }
  // The server has its client.
  void connected() { connected_.store(true); }
  // The writer ended well: it sent every byte.
  bool ok() {
    if (thread_.joinable()) thread_.join();
    DWORD code = 1;
    return writer_ && GetExitCodeProcess(writer_, &code) && code == 0;
  }

 private:
  void watch() {
    if (WaitForSingleObject(writer_, bound_) != WAIT_OBJECT_0) {
      std::printf("a writer didn't end within %lu s: ended\n", bound_ / 1000);
      TerminateProcess(writer_, 9);
      WaitForSingleObject(writer_, 10000);
    }
    DWORD code = 0;
    GetExitCodeProcess(writer_, &code);
    if (code != 0 && !connected_.load()) {
      FileHandle knock(
          CreateFileW(pipe_path_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    }
  }
  HANDLE writer_;
  std::wstring pipe_path_;
  DWORD bound_;
  std::atomic<bool> connected_{false};
  std::thread thread_;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One printout through the service's own code: Win32 pipes and files.
double spool_run(tavrel::Platform& platform, const std::string& pipe_path,
                 const std::string& file_path, uint64_t bytes) {
  // Declared first so that on every return the pipe is closed before the
  // writer's exit is waited for.
  std::optional<WriterGuard> writer;
  auto server = platform.pipes->create_server(pipe_path, std::nullopt);
  if (!server) return -1;
  writer.emplace(start_writer(pipe_path, bytes), pipe_path, bytes);
  if (!(*server)->connect()) return -1;
  writer->connected();
  const auto start = std::chrono::steady_clock::now();
  auto file = platform.files->create_new(file_path);
  if (!file) return -1;
  std::vector<unsigned char> buffer(tavrel::kReadBufferBytes);
  const auto outcome = tavrel::spool_printout(platform, **server, **file, buffer);
  file->reset();
  const double took = seconds_since(start);
  const bool sent = writer->ok();
  DeleteFileW(wide(file_path).c_str());
  return sent && outcome.byte_count == bytes ? took : -1;
}

// The same printout through a bare loop; with `to_file` false, the pipe read
// alone (every chunk read and dropped).
double bare_run(const std::string& pipe_path, const std::string& file_path, uint64_t bytes,
                bool to_file) {
  std::optional<WriterGuard> writer;  // declared first, as in spool_run
  FileHandle pipe(
      CreateNamedPipeW(wide(pipe_path).c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                       /*instances=*/1, /*out=*/0, /*in=*/kChunk, /*timeout=*/0, nullptr));
  if (!pipe) return -1;
  writer.emplace(start_writer(pipe_path, bytes), pipe_path, bytes);
  if (!ConnectNamedPipe(pipe.get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return -1;
  writer->connected();
  const auto start = std::chrono::steady_clock::now();
  FileHandle file;
  if (to_file) {
    file.reset(CreateFileW(wide(file_path).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return -1;
  }
  std::vector<char> buffer(kChunk);
  uint64_t total = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(pipe.get(), buffer.data(), kChunk, &got, nullptr) || got == 0) break;
    DWORD put = got;
    if (to_file && (!WriteFile(file.get(), buffer.data(), got, &put, nullptr) || put != got)) {
      return -1;
    }
    total += got;
  }
  file.reset();
  const double took = seconds_since(start);
  const bool sent = writer->ok();
  if (to_file) DeleteFileW(wide(file_path).c_str());
  return sent && total == bytes ? took : -1;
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

double peak_mib() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  return static_cast<double>(counters.PeakWorkingSetSize) / kMiB;
}

// What one run of a round sends its printout through. Round r takes the
// three in the order rotated by r, so each comes first, second and last
// equally often.
enum Kind { kSpool = 0, kBare = 1, kRead = 2, kKinds = 3 };
constexpr const char* kKindNames[kKinds] = {"spool_printout", "bare loop", "pipe read alone"};

int bench(uint64_t mib, int rounds, const std::string& folder) {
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
  std::fflush(stdout);

  const uint64_t bytes = mib * kMiB;
  std::vector<double> seconds[kKinds];
  std::vector<double> to_bare, to_read;  // per round: the spool loop's speed against each
  bool failed = false;
  for (int round = 0; round < rounds && !failed; ++round) {
    double took[kKinds] = {};
    for (int place = 0; place < kKinds; ++place) {
      const int kind = (round + place) % kKinds;
      took[kind] = kind == kSpool ? spool_run(platform, pipe_path, file_path, bytes)
                                  : bare_run(pipe_path, file_path, bytes, kind == kBare);
      if (took[kind] < 0) {
        std::printf("round %d: the %s run failed; the figures are those of %d rounds\n", round + 1,
                    kKindNames[kind], round);
        std::fflush(stdout);
        failed = true;
        break;
      }
    }
    if (failed) break;
    for (int kind = 0; kind < kKinds; ++kind) seconds[kind].push_back(took[kind]);
    to_bare.push_back(took[kBare] / took[kSpool]);
    to_read.push_back(took[kRead] / took[kSpool]);
    std::printf(
        "round %d (%s first): spool_printout %.3f s (%.0f MiB/s), bare loop %.3f s (%.0f "
        "MiB/s), pipe read alone %.3f s (%.0f MiB/s)\n",
        round + 1, kKindNames[round % kKinds], took[kSpool], mib / took[kSpool], took[kBare],
        mib / took[kBare], took[kRead], mib / took[kRead]);
    std::fflush(stdout);
  }
  rounds = static_cast<int>(to_bare.size());
  if (rounds == 0) return 6;
  std::printf(
      "median of %d rounds of %llu MiB: spool_printout %.0f MiB/s, bare loop %.0f MiB/s, pipe "
      "read alone %.0f MiB/s\n",
      rounds, static_cast<unsigned long long>(mib), mib / median(seconds[kSpool]),
      mib / median(seconds[kBare]), mib / median(seconds[kRead]));
  std::printf(
      "spool_printout's speed against the bare loop's, per round: median %.3f (quartiles %.3f, "
      "%.3f)\n",
      median(to_bare), quantile(to_bare, 0.25), quantile(to_bare, 0.75));
  std::printf(
      "spool_printout's speed against the pipe read alone, per round: median %.3f (quartiles "
      "%.3f, %.3f)\n",
      median(to_read), quantile(to_read, 0.25), quantile(to_read, 0.75));
  return failed ? 6 : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wstring(argv[1]) == L"write") return write_side(argv[2], _wtoi64(argv[3]));
  if (argc == 5 && std::wstring(argv[1]) == L"bench") {
    return bench(_wtoi64(argv[2]), _wtoi(argv[3]), tavrel::win32::narrow(argv[4]));
  }
  std::fputs("Use: bench_spool bench <MiB> <rounds> <folder>\n", stderr);
  return 2;
}
