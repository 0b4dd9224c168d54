// The road of one printout (tests/wine/programs/road.cpp) as a test: the
// printout sent by the stand-in spooler arrives byte for byte in the user's
// job folder, the launcher runs tavrel-cli.exe with its path, and the log
// tells the road.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/win32/error.h"
#include "platform/win32/handles.h"
#include "tests/wine/support/wine.h"

namespace tavrel {
namespace {

TEST(WineRoad, OnePrintoutIsDeliveredAndOpened) {
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring output_path = std::wstring(temp) + L"tavrel-road-output.txt";
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  win32::FileHandle output(CreateFileW(output_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                       &inherit, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(output) << win32::last_os_error().text;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output.get();
  startup.hStdError = output.get();
  std::wstring line = L"\"" + win32::wide(wine_test::test_program("road.exe")) + L"\"";
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &startup, &info))
      << win32::last_os_error().text;
  win32::KernelHandle process(info.hProcess);
  CloseHandle(info.hThread);
  output.reset();
  if (WaitForSingleObject(process.get(), 120000) != WAIT_OBJECT_0) {
    TerminateProcess(process.get(), 1);
    FAIL() << "the road took longer than 120 s";
  }
  DWORD code = 1;
  GetExitCodeProcess(process.get(), &code);

  std::string text;
  win32::FileHandle in(CreateFileW(output_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
  char buffer[4096];
  DWORD got = 0;
  while (in && ReadFile(in.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    text.append(buffer, got);
  }
  in.reset();
  DeleteFileW(output_path.c_str());

  EXPECT_EQ(code, 0u) << text;
  EXPECT_NE(text.find("\\Orlenby\\Tavrel\\printouts\\job-7-"), std::string::npos) << text;
  EXPECT_NE(text.find("\\Road test.pdf"), std::string::npos) << text;
  EXPECT_NE(text.find("same bytes as sent: yes"), std::string::npos) << text;
  EXPECT_NE(text.find("print service started"), std::string::npos) << text;
  EXPECT_NE(text.find("job 7 ("), std::string::npos) << text;
  EXPECT_NE(text.find("print service stopped"), std::string::npos) << text;
  // The printer was put back on the pipe and held again at the stop.
  EXPECT_NE(text.find("open Tavrel 4 port Tavrel \\\\.\\pipe\\Tavrel resume Tavrel close Tavrel open Tavrel 4 "
                       "pause Tavrel port Tavrel FILE: close Tavrel"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace tavrel
