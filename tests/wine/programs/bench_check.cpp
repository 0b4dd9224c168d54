// Benchmark of the folder check under Wine: check_folder_tree on a real tree
// against a bare loop that lists the same tree and reads each entry's
// attributes and security descriptor with the same calls. Each pass runs in
// a process of its own, so its peak working set is its own; the passes
// alternate (bare, check, check, bare, ...) so that a change of load on the
// machine weighs on both alike. Run it with tools/bench-check.
//
// Use: bench_check bench <folder> <rounds>
//      bench_check bare <folder>     (one pass; prints its figures)
//      bench_check check <folder>
// <psapi.h> needs <windows.h> first.
// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/error.h"
#include "platform/win32/handles.h"
#include "platform/win32/platform.h"
#include "printer_setup/check.h"

namespace {

using tavrel::win32::FileHandle;
using tavrel::win32::FindHandle;
using tavrel::win32::LocalMemory;
using tavrel::win32::wide;

constexpr SECURITY_INFORMATION kOwnerAndDacl =
    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

double peak_kib() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  return static_cast<double>(counters.PeakWorkingSetSize) / 1024;
}

// The bare loop: an explicit stack, one listing at a time, each entry's own
// attributes and, unless it is a reparse point, its owner and DACL as SDDL.
struct BareCounts {
  uint64_t entries = 0;
  uint64_t descriptors = 0;
  size_t deepest_stack = 0;
};

BareCounts bare_walk(const std::wstring& top) {
  BareCounts counts;
  std::vector<std::wstring> stack{top};
  while (!stack.empty()) {
    const std::wstring folder = std::move(stack.back());
    stack.pop_back();
    WIN32_FIND_DATAW data = {};
    FindHandle find(FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find) continue;
    do {
      const std::wstring_view name(data.cFileName);
      if (name == L"." || name == L"..") continue;
      ++counts.entries;
      const std::wstring path = folder + L"\\" + data.cFileName;
      const DWORD attributes = GetFileAttributesW(path.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) continue;
      if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;
      PSECURITY_DESCRIPTOR raw = nullptr;
      if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, kOwnerAndDacl, nullptr, nullptr,
                                nullptr, nullptr, &raw) == ERROR_SUCCESS) {
        LocalMemory descriptor(raw);
        wchar_t* text = nullptr;
        if (ConvertSecurityDescriptorToStringSecurityDescriptorW(raw, SDDL_REVISION_1,
                                                                 kOwnerAndDacl, &text, nullptr)) {
          LocalMemory owned(text);
          ++counts.descriptors;
        }
      }
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        stack.push_back(path);
        counts.deepest_stack = std::max(counts.deepest_stack, stack.size());
      }
    } while (FindNextFileW(find.get(), &data));
  }
  return counts;
}

int one_pass(bool bare, const std::wstring& folder) {
  const double before = peak_kib();
  const auto start = std::chrono::steady_clock::now();
  std::string what;
  if (bare) {
    const BareCounts counts = bare_walk(folder);
    what = std::to_string(counts.entries) + " entries, " + std::to_string(counts.descriptors) +
           " descriptors, deepest stack " + std::to_string(counts.deepest_stack);
  } else {
    tavrel::Platform platform = tavrel::win32::platform();
    const tavrel::Result<std::string> got =
        tavrel::check_folder_tree(platform, tavrel::win32::narrow(folder));
    const std::string& text = got ? *got : got.error();
    what = std::to_string(std::count(text.begin(), text.end(), '\n') + 1) + " lines";
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.3f %.0f %.0f %s\n", seconds, before, peak_kib(), what.c_str());
  return 0;
}

// Runs one pass in a child process; gives its line of figures.
std::string run_pass(const wchar_t* mode, const std::wstring& folder) {
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE read_raw = nullptr, write_raw = nullptr;
  if (!CreatePipe(&read_raw, &write_raw, &inherit, 0)) return {};
  FileHandle read_end(read_raw), write_end(write_raw);
  SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" " + mode + L" \"" + folder + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end.get();
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return {};
  }
  write_end.reset();
  std::string out;
  char buffer[512];
  DWORD got = 0;
  while (ReadFile(read_end.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    out.append(buffer, got);
  }
  WaitForSingleObject(info.hProcess, INFINITE);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

struct Pass {
  double seconds = 0;
  double peak_before_kib = 0;
  double peak_kib = 0;
  std::string what;
};

bool parse_pass(const std::string& line, Pass& pass) {
  int used = 0;
  if (std::sscanf(line.c_str(), "%lf %lf %lf %n", &pass.seconds, &pass.peak_before_kib,
                  &pass.peak_kib, &used) != 3) {
    return false;
  }
  pass.what = line.substr(static_cast<size_t>(used));
  return true;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int bench(const std::wstring& folder, int rounds) {
  std::vector<double> bare_s, check_s, bare_peak, check_peak;
  for (int round = 0; round < rounds; ++round) {
    // Odd rounds run the check first.
    for (int i = 0; i < 2; ++i) {
      const bool bare = (i == 0) == (round % 2 == 0);
      const std::string line = run_pass(bare ? L"bare" : L"check", folder);
      Pass pass;
      if (!parse_pass(line, pass)) {
        std::fprintf(stderr, "a pass gave no figures: \"%s\"\n", line.c_str());
        return 5;
      }
      std::printf("round %d %-5s %7.2f s  peak working set %6.1f MiB (%.1f MiB at its start)  %s\n",
                  round + 1, bare ? "bare" : "check", pass.seconds, pass.peak_kib / 1024,
                  pass.peak_before_kib / 1024, pass.what.c_str());
      std::fflush(stdout);
      (bare ? bare_s : check_s).push_back(pass.seconds);
      (bare ? bare_peak : check_peak).push_back(pass.peak_kib / 1024);
    }
  }
  const double b = median(bare_s), c = median(check_s);
  std::printf(
      "median of %d passes each: check_folder_tree %.2f s, bare loop %.2f s, ratio %.3f (goal at "
      "most 1.2); peak working set: check %.1f MiB, bare %.1f MiB\n",
      rounds, c, b, c / b, median(check_peak), median(bare_peak));
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wstring(argv[1]) == L"bench") return bench(argv[2], _wtoi(argv[3]));
  if (argc == 3 && std::wstring(argv[1]) == L"bare") return one_pass(true, argv[2]);
  if (argc == 3 && std::wstring(argv[1]) == L"check") return one_pass(false, argv[2]);
  std::fputs("Use: bench_check bench <folder> <rounds>\n", stderr);
  return 2;
}
