// The client check against the real service manager under Wine: a writer
// that is a real service program, set as the binary of the prefix's
// "Spooler" service and started through the service manager, is accepted on
// the product pipe; the same writer run by hand is refused unread. The
// Spooler's own binary is put back afterwards.
#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/text.h"
#include "platform/memory/tracking.h"
#include "platform/memory/world.h"
#include "platform/win32/error.h"
#include "platform/win32/handles.h"
#include "platform/win32/platform.h"
#include "print_service/connection.h"
#include "shared/log.h"
#include "tests/wine/support/wine.h"

namespace tavrel {
namespace {

namespace fs = std::filesystem;
using wine_test::CountingPipe;
using wine_test::read_file;

// Plays the print service's side of the product pipe against two clients, one started by the
// service manager and one started as a plain child. The fixture notes the Spooler's binary and
// state, stops it and creates the pipe server before a writer runs; serve_connection then handles
// each client in turn on that same server. The outcome is read from four places that must agree:
// the bytes counted on the pipe, the writer's result file, the log and the held file. The
// Spooler's configuration belongs to the whole prefix, so TearDown puts it back even when an
// assertion in the test failed.
constexpr const char* kProductPipe = "\\\\.\\pipe\\Tavrel";

// Returns 0 when the query fails, which equals no real state since SERVICE_STOPPED is already 1;
// `pid` is then left as it was.
DWORD service_state(SC_HANDLE service, DWORD* pid = nullptr) {
  SERVICE_STATUS_PROCESS status = {};
  DWORD needed = 0;
  if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                            sizeof(status), &needed)) {
    return 0;
  }
  if (pid) *pid = status.dwProcessId;
  return status.dwCurrentState;
}

// Looks up to 100 times with 100 ms between, so it gives up after about ten seconds.
bool wait_for_state(SC_HANDLE service, DWORD state) {
  for (int i = 0; i < 100; ++i) {
    if (service_state(service) == state) return true;
    Sleep(100);
  }
  return false;
}

// A stop control is only a request, so this waits for the state to follow; the callers go on to
// change the binary or start the service again, and a service that is still running can't be
// started.
void stop(SC_HANDLE service) {
  if (service_state(service) == SERVICE_STOPPED) return;
  SERVICE_STATUS status = {};
  ControlService(service, SERVICE_CONTROL_STOP, &status);
  wait_for_state(service, SERVICE_STOPPED);
}

class WineSpooler : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps runs side by side apart, and a folder left by an earlier process with
    // the same id is cleared first.
    folder = concat(TAVREL_WINE_FIXTURES, "/spooler-", GetCurrentProcessId());
    fs::remove_all(folder);
    fs::create_directories(folder);
    program_data = wine_test::windows_path(folder);
    // Moves the service code's spool folder into the scratch folder, which is why the log and the
    // held file are later looked for under Tavrel/Spool there.
    ASSERT_TRUE(SetEnvironmentVariableW(L"ProgramData", win32::wide(program_data).c_str()));
    // Pipes, processes, the service manager and tokens are Win32; file
    // security, the job list and sessions are in memory.
    platform.files = &tracking;
    platform.security = &world.security;
    platform.spooler = &world.spooler;
    platform.sessions = &world.sessions;
    platform.eventlog = &world.eventlog;

    manager.reset(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    ASSERT_TRUE(manager) << win32::last_os_error().text;
    spooler.reset(OpenServiceW(manager.get(), L"Spooler", SERVICE_ALL_ACCESS));
    ASSERT_TRUE(spooler) << win32::last_os_error().text;
    DWORD needed = 0;
    // This call is meant to fail: with no buffer it only reports the size needed.
    QueryServiceConfigW(spooler.get(), nullptr, 0, &needed);
    // Eight-byte elements align the buffer for the pointers in the structure, and the extra one
    // covers the rounding: 100 bytes needed give 100 / 8 + 1 = 13 elements, or 104 bytes.
    std::vector<unsigned long long> buffer(needed / 8 + 1);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    ASSERT_TRUE(QueryServiceConfigW(spooler.get(), config, buffer.size() * 8, &needed));
    // The path lies inside `buffer`, which ends with SetUp, so the string keeps its own copy for
    // TearDown.
    original_binary = config->lpBinaryPathName;
    // Must be noted before the stop below, or TearDown would never start the Spooler again.
    was_running = service_state(spooler.get()) == SERVICE_RUNNING;
    stop(spooler.get());

    auto made = platform.pipes->create_server(kProductPipe, std::nullopt);
    ASSERT_TRUE(made) << made.error().text;
    server = std::move(*made);
  }

  void TearDown() override {
    // Without this handle SetUp got no further than opening the Spooler, so there is nothing to
    // restore and no child to end.
    if (!spooler) return;
    stop(spooler.get());
    // A new binary path takes effect at the next start, so the order is stop, restore, then start.
    ChangeServiceConfigW(spooler.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                         original_binary.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr);
    if (was_running) StartServiceW(spooler.get(), 0, nullptr);
    // Still null unless CreateProcessW succeeded. Ending a child that has already finished does no
    // harm, but its two handles must be closed either way.
    if (by_hand.hProcess) {
      TerminateProcess(by_hand.hProcess, 0);
      CloseHandle(by_hand.hProcess);
      CloseHandle(by_hand.hThread);
    }
  }

  // The letters repeat every 19 bytes, which divides no power of two, so a lost or repeated block
  // shows: 4096 bytes missing would shift the pattern by 4096 % 19 = 11 letters. The stream closes
  // at the end of its statement, so the file is complete on return.
  std::string write_data(size_t bytes) {
    std::string data;
    for (size_t i = 0; i < bytes; ++i) data.push_back(static_cast<char>('a' + i % 19));
    std::ofstream(folder + "/data.bin", std::ios::binary) << data;
    return data;
  }

  std::vector<std::string> log_texts() {
    return wine_test::log_texts(read_file(folder + "/Tavrel/Spool/printer.log"));
  }

  std::string folder, program_data;
  std::wstring original_binary;
  bool was_running = false;
  memory::World world;
  Platform platform = win32::platform();
  // Built around the Win32 files that `platform` holds at this point, so it must be declared after
  // `platform` and `world`; SetUp only later points platform.files at this wrapper.
  memory::TrackingFiles tracking{*platform.files, world.security};
  win32::ServiceHandle manager;
  win32::ServiceHandle spooler;
  std::unique_ptr<PipeServer> server;
  PROCESS_INFORMATION by_hand = {};
};

TEST_F(WineSpooler, TheServiceStartedAsSpoolerIsAcceptedAndByHandItIsRefusedUnread) {
  const std::string data = write_data(150'000);
  const std::string stand_in = wine_test::test_program("stand_in_spooler.exe");
  const std::string bin_dir = TAVREL_TEST_BIN_DIR;
  // An old result would end the wait below at once and be taken for this run's.
  fs::remove(bin_dir + "/stand_in_spooler.result");
  // The service manager passes the writer no arguments, so the file to send is named here, before
  // the start.
  std::ofstream(bin_dir + "/stand_in_spooler.txt")
      << wine_test::windows_path(folder + "/data.bin") << "\n";
  ASSERT_TRUE(ChangeServiceConfigW(spooler.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                   SERVICE_NO_CHANGE, win32::wide("\"" + stand_in + "\"").c_str(),
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
      << win32::last_os_error().text;
  ASSERT_TRUE(StartServiceW(spooler.get(), 0, nullptr)) << win32::last_os_error().text;
  ASSERT_TRUE(wine_test::client_connected(server->connect()));
  CountingPipe counting(*server);
  serve_connection(platform, counting);
  // Frees the pipe instance for the second client; connect() can't take another while this one is
  // attached.
  server->disconnect();
  EXPECT_EQ(counting.bytes, data.size());
  // The writer is another process and records its result in its own time, so give it about ten
  // seconds.
  for (int i = 0; i < 100 && read_file(bin_dir + "/stand_in_spooler.result").empty(); ++i)
    Sleep(100);
  EXPECT_EQ(read_file(bin_dir + "/stand_in_spooler.result"), "ok 150000");
  auto texts = log_texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(texts[0].starts_with("a printout of 150000 bytes was held: ")) << texts[0];
  std::vector<std::string> held;
  for (const auto& entry : fs::directory_iterator(folder + "/Tavrel/Spool")) {
    if (entry.path().filename().string().starts_with("held-"))
      held.push_back(entry.path().string());
  }
  ASSERT_EQ(held.size(), 1u);
  // Compared inside EXPECT_TRUE, so a mismatch doesn't print 150000 bytes twice.
  EXPECT_TRUE(read_file(held[0]) == data);
  // The writer has to be gone before the start below, which would fail on a running service.
  EXPECT_TRUE(wait_for_state(spooler.get(), SERVICE_STOPPED));

  // Put the Spooler's own binary back and run it, so that the spooler is
  // known; the same writer run by hand is then a stranger.
  ASSERT_TRUE(ChangeServiceConfigW(spooler.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                   SERVICE_NO_CHANGE, original_binary.c_str(), nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(StartServiceW(spooler.get(), 0, nullptr)) << win32::last_os_error().text;
  ASSERT_TRUE(wait_for_state(spooler.get(), SERVICE_RUNNING));
  DWORD spooler_pid = 0;
  // Read only once the Spooler is running, since a stopped service has process id 0; the refusal
  // must name this id.
  service_state(spooler.get(), &spooler_pid);
  ASSERT_NE(spooler_pid, 0u);

  const std::string result = wine_test::windows_path(folder + "/by-hand.result");
  std::wstring command = win32::wide(concat("\"", stand_in, "\" --by-hand \"",
                                            wine_test::windows_path(folder + "/data-small.bin"),
                                            "\" \"", kProductPipe, "\" \"", result, "\""));
  // Small enough for the pipe to take it whole while the server reads nothing, so the writer
  // reports "ok 4000" although the count stays 0.
  std::ofstream(folder + "/data-small.bin", std::ios::binary) << std::string(4000, 'z');
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  // The handles go into the fixture, so that TearDown ends the child even if a later assertion
  // fails.
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &by_hand));
  ASSERT_TRUE(wine_test::client_connected(server->connect()));
  CountingPipe second(*server);
  serve_connection(platform, second);
  EXPECT_EQ(second.bytes, 0u);
  for (int i = 0; i < 100 && read_file(folder + "/by-hand.result").empty(); ++i) Sleep(100);
  EXPECT_EQ(read_file(folder + "/by-hand.result"), "ok 4000");  // its writes succeeded
  texts = log_texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(
      texts[1].starts_with(concat("refused a connection from process ", by_hand.dwProcessId, " (")))
      << texts[1];
  // The refusal names three processes. If the child were 312, this test 200 and the Spooler 88, it
  // would begin "refused a connection from process 312 (" and go on to ", started by 200; the
  // print spooler is 88)".
  EXPECT_TRUE(texts[1].ends_with(concat(", started by ", GetCurrentProcessId(),
                                        "; the print spooler is ", spooler_pid,
                                        "): not the print spooler or one of its print helpers")))
      << texts[1];
}

}  // namespace
}  // namespace tavrel
