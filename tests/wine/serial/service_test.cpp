// The shipped tavrel-print-service.exe under Wine: started by hand, with
// "--console", and as a real service through Wine's service manager.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "platform/win32/error.h"
#include "platform/win32/handles.h"
#include "shared/holder.h"
#include "tests/wine/programs/road.h"
#include "tests/wine/support/wine.h"

namespace tavrel {
namespace {

using namespace std::chrono_literals;

const std::wstring kPipe = win32::wide(kPipePath);

std::wstring service_program() {
  return win32::wide(wine_test::program("tavrel-print-service.exe"));
}

// A temporary file for a child's standard error, readable afterwards.
struct ErrorFile {
  ErrorFile() {
    wchar_t dir[MAX_PATH];
    wchar_t name[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetTempFileNameW(dir, L"svc", 0, name);
    path = name;
  }
  ~ErrorFile() { DeleteFileW(path.c_str()); }
  std::string read() const {
    win32::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
    std::string all;
    char buffer[4096];
    DWORD got = 0;
    while (file && ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
      all.append(buffer, got);
    }
    return all;
  }
  std::wstring path;
};

// Starts the service program by hand with `arguments`, its standard error in
// `errors`, Wine's event-log warnings on.
win32::KernelHandle start_by_hand(const std::wstring& arguments, const ErrorFile& errors) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  win32::FileHandle error_file(CreateFileW(errors.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                           &inherit, CREATE_ALWAYS, 0, nullptr));
  if (!error_file) return win32::KernelHandle();
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = error_file.get();
  startup.hStdError = error_file.get();
  std::wstring line = L"\"" + service_program() + L"\"" + arguments;
  SetEnvironmentVariableW(L"WINEDEBUG", L"-all,warn+eventlog");
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, /*inherit=*/TRUE, 0,
                                      nullptr, nullptr, &startup, &info);
  SetEnvironmentVariableW(L"WINEDEBUG", L"-all");
  if (!started) return win32::KernelHandle();
  CloseHandle(info.hThread);
  return win32::KernelHandle(info.hProcess);
}

// A client of the product pipe, waiting while its one instance is busy.
win32::FileHandle open_client(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    win32::FileHandle client(
        CreateFileW(kPipe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (client || std::chrono::steady_clock::now() >= end) return client;
    std::this_thread::sleep_for(20ms);
  }
}

// The product pipe's server process id, through one client open (which the
// service logs as a refused connection); 0 when nobody serves it yet.
DWORD pipe_server_pid_now() {
  win32::FileHandle client(
      CreateFileW(kPipe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!client) return 0;
  ULONG pid = 0;
  GetNamedPipeServerProcessId(client.get(), &pid);
  return pid;
}

// Ends a child run by hand, whatever the test's outcome.
struct EndOnExit {
  ~EndOnExit() {
    if (!process) return;
    TerminateProcess(process, 9);
    WaitForSingleObject(process, 10000);
  }
  HANDLE process;
};

DWORD wait_for_pipe_server(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (const DWORD pid = pipe_server_pid_now()) return pid;
    std::this_thread::sleep_for(50ms);
  }
  return 0;
}

TEST(WineServiceProgram, ByHandWithoutConsoleGivesTheOneLineHintAndOne) {
  ErrorFile errors;
  win32::KernelHandle process = start_by_hand(L"", errors);
  ASSERT_TRUE(process);
  EndOnExit end{process.get()};
  ASSERT_EQ(WaitForSingleObject(process.get(), 20000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
  EXPECT_EQ(code, 1u);
  EXPECT_EQ(errors.read(),
            "This is the Tavrel Print Service: Windows starts it. (--console runs it by hand.)\n");
}

TEST(WineServiceProgram, ConsoleRunHoldsThePipeRefusesAClientAndFailsClosed) {
  ErrorFile errors;
  win32::KernelHandle process = start_by_hand(L" --console", errors);
  ASSERT_TRUE(process);
  EndOnExit end{process.get()};
  const DWORD server = wait_for_pipe_server(15s);
  EXPECT_EQ(server, GetProcessId(process.get()));
  // An ordinary client with a printout: refused, and the service goes on.
  {
    win32::FileHandle client = open_client(10s);
    ASSERT_TRUE(client) << win32::last_os_error().text;
    const char pdf[] = "%PDF-1.7\n%%EOF\n";
    DWORD wrote = 0;
    WriteFile(client.get(), pdf, sizeof pdf - 1, &wrote, nullptr);
  }
  EXPECT_EQ(wait_for_pipe_server(15s), GetProcessId(process.get()));  // still serving
  TerminateProcess(process.get(), 9);
  WaitForSingleObject(process.get(), 10000);
  end.process = nullptr;
  // The service's lines are events (no folder can be private under Wine);
  // Wine prints them on this test's own standard error. What can be seen
  // from here: nothing of the printout was kept anywhere.
  for (const wchar_t* pattern :
       {L"C:\\ProgramData\\Tavrel\\Spool\\print-*", L"C:\\ProgramData\\Tavrel\\Spool\\held-*",
        L"C:\\ProgramData\\Tavrel\\Spool\\printer.log"}) {
    WIN32_FIND_DATAW found;
    win32::FindHandle find(FindFirstFileW(pattern, &found));
    EXPECT_FALSE(find) << win32::narrow(pattern);
  }
}

// A real service through Wine's service manager.
class WineService : public testing::Test {
 protected:
  void SetUp() override {
    manager_ = win32::ServiceHandle(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    ASSERT_TRUE(manager_) << win32::last_os_error().text;
    const std::wstring line = L"\"" + service_program() + L"\"";
    service_ = win32::ServiceHandle(
        CreateServiceW(manager_.get(), L"TavrelPrint", L"Tavrel Print Service", SERVICE_ALL_ACCESS,
                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                       line.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!service_ && GetLastError() == ERROR_SERVICE_EXISTS) {
      service_ =
          win32::ServiceHandle(OpenServiceW(manager_.get(), L"TavrelPrint", SERVICE_ALL_ACCESS));
      ChangeServiceConfigW(service_.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                           line.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    ASSERT_TRUE(service_) << win32::last_os_error().text;
  }
  void TearDown() override {
    if (!service_) return;
    SERVICE_STATUS status{};
    ControlService(service_.get(), SERVICE_CONTROL_STOP, &status);
    wait_for_state(SERVICE_STOPPED, 10s);
    DeleteService(service_.get());
  }

  SERVICE_STATUS_PROCESS status() {
    SERVICE_STATUS_PROCESS s{};
    DWORD needed = 0;
    QueryServiceStatusEx(service_.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&s),
                         sizeof s, &needed);
    return s;
  }
  bool wait_for_state(DWORD state, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (status().dwCurrentState == state) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  win32::ServiceHandle manager_;
  win32::ServiceHandle service_;
};

// Wine's background programs write their event-log warnings here (see
// tools/wine-run.in, --start); none when they were started another way.
std::optional<std::string> background_events() {
  const std::wstring path = win32::wide(
      wine_test::windows_path(std::string(TAVREL_TEST_BIN_DIR) + "/wineprefix/background.err"));
  win32::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return std::nullopt;
  std::string all;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    all.append(buffer, got);
  }
  return all;
}

TEST_F(WineService, RunsHoldsThePipeAndStopsOnStop) {
  const size_t events_before = background_events().value_or("").size();
  ASSERT_TRUE(StartServiceW(service_.get(), 0, nullptr)) << win32::last_os_error().text;
  ASSERT_TRUE(wait_for_state(SERVICE_RUNNING, 15s));
  const SERVICE_STATUS_PROCESS running = status();
  EXPECT_EQ(running.dwControlsAccepted, DWORD{SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN});
  EXPECT_EQ(wait_for_pipe_server(15s), running.dwProcessId);
  // The probe was a refused connection; the service waits for the next one.
  EXPECT_EQ(wait_for_pipe_server(5s), running.dwProcessId);

  SERVICE_STATUS after{};
  ASSERT_TRUE(ControlService(service_.get(), SERVICE_CONTROL_STOP, &after));
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(after.dwCurrentState == SERVICE_STOP_PENDING ||
              after.dwCurrentState == SERVICE_STOPPED);
  ASSERT_TRUE(wait_for_state(SERVICE_STOPPED, 10s));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s);
  EXPECT_EQ(status().dwWin32ExitCode, 0u);
  EXPECT_EQ(pipe_server_pid_now(), 0u);  // the pipe is closed

  // No folder can be private under Wine, so every line became an event.
  const std::optional<std::string> events = background_events();
  if (!events) {
    std::printf(
        "note: Wine's background programs were not started by wine-run --start; "
        "the service's events were not read\n");
    return;
  }
  const std::string run = events->substr(std::min(events_before, events->size()));
  const size_t started = run.find("ReportEventW L\"print service started\"");
  const size_t refused = run.find("ReportEventW L\"refused a connection from ");
  const size_t stopped = run.find("ReportEventW L\"print service stopped\"");
  EXPECT_NE(started, std::string::npos) << run;
  EXPECT_NE(refused, std::string::npos) << run;
  EXPECT_NE(stopped, std::string::npos) << run;
  EXPECT_LT(started, refused);
  EXPECT_LT(refused, stopped);
}

TEST_F(WineService, FailsClosedOnAPrintoutFromTheSpooler) {
  // The stand-in spooler, started as the "Spooler" service, sends a real PDF
  // larger than the pipe's buffer (so that it is still writing while checked).
  const std::wstring bin = win32::wide(wine_test::windows_path(TAVREL_TEST_BIN_DIR));
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring pdf = std::wstring(temp) + L"tavrel-service-test.pdf";
  ASSERT_TRUE(road::write_file(pdf, road::sample_pdf()));
  ASSERT_TRUE(road::write_file(bin + L"\\stand_in_spooler.txt", win32::narrow(pdf) + "\n"));
  const size_t events_before = background_events().value_or("").size();
  ASSERT_TRUE(StartServiceW(service_.get(), 0, nullptr)) << win32::last_os_error().text;
  ASSERT_TRUE(wait_for_state(SERVICE_RUNNING, 15s));
  const DWORD service_pid = status().dwProcessId;
  {
    road::StandInSpooler spooler(bin + L"\\stand_in_spooler.exe");
    ASSERT_TRUE(spooler.ok());
    // Wait for the service's pipe without probing it (a probe is a connection).
    for (int i = 0; i < 100 && !WaitNamedPipeW(kPipe.c_str(), 100); ++i) Sleep(50);
    ASSERT_TRUE(spooler.start()) << win32::last_os_error().text;
    std::string result;
    for (int i = 0; i < 150 && result.empty(); ++i) {
      Sleep(100);
      result = road::read_file(bin + L"\\stand_in_spooler.result").value_or("");
    }
    EXPECT_FALSE(result.empty());
  }
  DeleteFileW((bin + L"\\stand_in_spooler.result").c_str());
  DeleteFileW(pdf.c_str());
  EXPECT_EQ(wait_for_pipe_server(10s), service_pid);  // still serving
  const std::optional<std::string> events = background_events();
  if (!events) {
    std::printf(
        "note: Wine's background programs were not started by wine-run --start; "
        "the service's events were not read\n");
    return;
  }
  const std::string run = events->substr(std::min(events_before, events->size()));
  EXPECT_NE(run.find("ReportEventW L\"a printout was refused: there is no folder only SYSTEM and "
                     "Administrators can "),
            std::string::npos)
      << run;
}

TEST_F(WineService, ReportsRunningAndStopsWhileAnotherProgramHoldsThePipe) {
  win32::FileHandle held(CreateNamedPipeW(
      kPipe.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
      /*instances=*/1, /*out=*/0, /*in=*/65536, /*timeout=*/0, /*security=*/nullptr));
  ASSERT_TRUE(held) << win32::last_os_error().text;
  ASSERT_TRUE(StartServiceW(service_.get(), 0, nullptr)) << win32::last_os_error().text;
  ASSERT_TRUE(wait_for_state(SERVICE_RUNNING, 15s));
  std::this_thread::sleep_for(500ms);  // into the retry wait
  SERVICE_STATUS after{};
  ASSERT_TRUE(ControlService(service_.get(), SERVICE_CONTROL_STOP, &after));
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(wait_for_state(SERVICE_STOPPED, 10s));
  // Noticed at the retry's next 200 ms step (with Wine's own latency).
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
}

TEST_F(WineService, AnswersInterrogateAndRefusesPause) {
  ASSERT_TRUE(StartServiceW(service_.get(), 0, nullptr)) << win32::last_os_error().text;
  ASSERT_TRUE(wait_for_state(SERVICE_RUNNING, 15s));
  SERVICE_STATUS after{};
  EXPECT_TRUE(ControlService(service_.get(), SERVICE_CONTROL_INTERROGATE, &after))
      << win32::last_os_error().text;
  EXPECT_FALSE(ControlService(service_.get(), SERVICE_CONTROL_PAUSE, &after));
  EXPECT_EQ(status().dwCurrentState, DWORD{SERVICE_RUNNING});
}

}  // namespace
}  // namespace tavrel
