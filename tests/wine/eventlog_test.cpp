// A program with every area Win32 under Wine: no folder can be private, so
// its messages and its log line go to the real event log only and nothing is
// left in ProgramData. (Wine's event-log trace, WINEDEBUG=warn+eventlog, goes
// to the Unix standard error of the whole process tree, not to the child's
// handle, so the texts themselves are checked with a recording event log in
// log_test.cpp.)
#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/text.h"
#include "platform/files.h"
#include "platform/win32/error.h"
#include "platform/win32/handles.h"
#include "tests/wine/support/wine.h"

namespace tavrel {
namespace {

namespace fs = std::filesystem;

struct ProbeRun {
  DWORD exit_code = 0;
  std::string out;
  std::string err;
};

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

win32::FileHandle inheritable_file(const std::string& path) {
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), /*descriptor=*/nullptr, /*inherit=*/TRUE};
  return win32::FileHandle(CreateFileW(win32::wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                       &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                       /*template=*/nullptr));
}

// Runs the probe, its output in files.
ProbeRun run_probe(const std::string& folder, const std::string& program_data,
                   const std::string& text) {
  const std::string out_path = join_path(folder, "out.txt");
  const std::string err_path = join_path(folder, "err.txt");
  ProbeRun run;
  {
    win32::FileHandle out = inheritable_file(out_path);
    win32::FileHandle err = inheritable_file(err_path);
    EXPECT_TRUE(out && err);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    std::wstring command = win32::wide(concat('"', wine_test::test_program("spool_probe.exe"),
                                              "\" \"", program_data, "\" \"", text, '"'));
    PROCESS_INFORMATION info = {};
    const BOOL started =
        CreateProcessW(/*application=*/nullptr, command.data(),
                       /*process_security=*/nullptr, /*thread_security=*/nullptr,
                       /*inherit_handles=*/TRUE, /*flags=*/0,
                       /*environment=*/nullptr, /*directory=*/nullptr, &startup, &info);
    EXPECT_TRUE(started) << win32::last_os_error().text;
    if (!started) return run;
    win32::KernelHandle process(info.hProcess);
    win32::KernelHandle thread(info.hThread);
    EXPECT_EQ(WaitForSingleObject(process.get(), 60'000), WAIT_OBJECT_0);
    GetExitCodeProcess(process.get(), &run.exit_code);
  }
  run.out = read(out_path);
  run.err = read(err_path);
  return run;
}

TEST(WineEventLog, WithEveryAreaWin32ThereIsNoFolderAndNothingIsLeft) {
  const std::string folder =
      wine_test::windows_path(std::string(TAVREL_WINE_FIXTURES) + "/eventlog-probe");
  const std::string program_data = join_path(folder, "ProgramData");
  fs::remove_all(folder);
  fs::create_directories(program_data);
  const ProbeRun run = run_probe(folder, program_data, "print service started");
  EXPECT_EQ(run.exit_code, 0u) << run.err;
  EXPECT_EQ(run.out, "none");
  // No log file was tried and no folder was left.
  EXPECT_TRUE(fs::is_empty(program_data));
}

}  // namespace
}  // namespace tavrel
