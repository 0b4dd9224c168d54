// One connection for real under Wine: a real client process on a real pipe,
// its facts read from the system, its printout in a real spool file. File
// security is kept in memory (Wine stores none), and so are the spooler's
// service status, the job list and the sessions, which the test decides.
#include "print_service/connection.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/lowercase.h"
#include "base/text.h"
#include "platform/memory/tracking.h"
#include "platform/memory/world.h"
#include "platform/win32/error.h"
#include "platform/win32/handles.h"
#include "platform/win32/platform.h"
#include "print_service/hold.h"
#include "shared/log.h"
#include "tests/wine/support/wine.h"

namespace tavrel {
namespace {

namespace fs = std::filesystem;
using wine_test::CountingPipe;
using wine_test::read_file;

class WineConnection : public testing::Test {
 protected:
  void SetUp() override {
    // One ProgramData per process: the service keeps its spool folder for
    // the life of the process.
    folder = concat(TAVREL_WINE_FIXTURES, "/connection-", GetCurrentProcessId());
    fs::remove_all(folder);
    fs::create_directories(folder);
    program_data = wine_test::windows_path(folder);
    ASSERT_TRUE(SetEnvironmentVariableW(L"ProgramData", win32::wide(program_data).c_str()));
    platform.files = &tracking;
    platform.security = &world.security;
    platform.services = &world.services;
    platform.spooler = &world.spooler;
    platform.sessions = &world.sessions;
    platform.eventlog = &world.eventlog;
    pipe_path = concat("\\\\.\\pipe\\tavrel-test-", GetCurrentProcessId());
    auto made = platform.pipes->create_server(pipe_path, std::nullopt);
    ASSERT_TRUE(made) << made.error().text;
    server = std::move(*made);
  }

  void TearDown() override {
    if (child.hProcess) {
      TerminateProcess(child.hProcess, 0);
      CloseHandle(child.hProcess);
      CloseHandle(child.hThread);
    }
  }

  // Starts the writer by hand on the test's pipe with `bytes` of data and
  // waits for its connection.
  void start_writer(size_t bytes) {
    data.clear();
    for (size_t i = 0; i < bytes; ++i) data.push_back(static_cast<char>('A' + i % 23));
    data_path = wine_test::windows_path(folder + "/data.bin");
    std::ofstream(folder + "/data.bin", std::ios::binary) << data;
    result_path = wine_test::windows_path(folder + "/writer.result");
    std::wstring command =
        win32::wide(concat("\"", wine_test::test_program("stand_in_spooler.exe"), "\" --by-hand \"",
                           data_path, "\" \"", pipe_path, "\" \"", result_path, "\""));
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, /*inherit=*/FALSE, 0,
                               nullptr, nullptr, &startup, &child))
        << win32::last_os_error().text;
    ASSERT_TRUE(wine_test::client_connected(server->connect())) << "no client came";
  }

  // The writer's own report, once it has one.
  std::string writer_result() {
    for (int i = 0; i < 100; ++i) {
      const std::string text = read_file(folder + "/writer.result");
      if (!text.empty()) return text;
      Sleep(100);
    }
    return "no result";
  }

  std::string spool() { return join_path(join_path(program_data, "Tavrel"), "Spool"); }

  std::vector<std::string> log_texts() {
    return wine_test::log_texts(read_file(folder + "/Tavrel/Spool/printer.log"));
  }

  std::string folder, program_data, pipe_path, data, data_path, result_path;
  memory::World world;
  Platform platform = win32::platform();
  memory::TrackingFiles tracking{*platform.files, world.security};
  std::unique_ptr<PipeServer> server;
  PROCESS_INFORMATION child = {};
};

TEST_F(WineConnection, FactsComeFromTheRealProcessesAndAStrangerIsRefusedUnread) {
  world.services.set_service("Spooler", GetCurrentProcessId());
  start_writer(5000);
  const auto pid = server->client_pid();
  ASSERT_TRUE(pid);
  EXPECT_EQ(*pid, child.dwProcessId);
  const PipeClientFacts facts = gather_client_facts(platform, *pid);
  EXPECT_EQ(facts.spooler_pid, GetCurrentProcessId());
  EXPECT_EQ(facts.parent_pid, GetCurrentProcessId());
  EXPECT_EQ(lowercase(facts.image_path),
            lowercase(wine_test::test_program("stand_in_spooler.exe")));
  EXPECT_EQ(lowercase(facts.system_dir), "c:\\windows\\system32");

  CountingPipe counting(*server);
  serve_connection(platform, counting);
  EXPECT_EQ(counting.bytes, 0u);
  EXPECT_EQ(log_texts(),
            std::vector<std::string>{concat(
                "refused a connection from process ", child.dwProcessId, " (", facts.image_path,
                ", started by ", GetCurrentProcessId(), "; the print spooler is ",
                GetCurrentProcessId(), "): not the print spooler or one of its print helpers")});
  // The client's writes went into the pipe's buffer all the same.
  EXPECT_EQ(writer_result(), "ok 5000");
}

TEST_F(WineConnection, AnAcceptedPrintoutTravelsIntoARealSpoolFileAndIsHeldWhole) {
  start_writer(200'000);  // several chunks, beyond the pipe's buffer
  world.services.set_service("Spooler", child.dwProcessId);  // the writer is the spooler
  CountingPipe counting(*server);
  serve_connection(platform, counting);
  EXPECT_EQ(counting.bytes, 200'000u);
  EXPECT_EQ(writer_result(), "ok 200000");
  std::vector<std::string> held;
  for (const auto& entry : fs::directory_iterator(folder + "/Tavrel/Spool")) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.starts_with("print-")) << name;
    if (name.starts_with("held-")) held.push_back(name);
  }
  ASSERT_EQ(held.size(), 1u);
  EXPECT_TRUE(read_file(folder + "/Tavrel/Spool/" + held[0]) == data);
  // The writer came from the client's real token: Wine's user, with no
  // session in this test, so the printout is held for that user.
  const auto texts = log_texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(texts[0].starts_with("a printout of 200000 bytes was held: job 0 (")) << texts[0];
  EXPECT_TRUE(texts[0].ends_with(concat("isn't signed in here (", spool(), "\\", held[0], ")")))
      << texts[0];
}

// Holding on a real folder: a taken held name is never replaced (the real
// rename without replacing), and the prune after the hold removes an old
// spool file but leaves a folder of a held name alone.
TEST_F(WineConnection, AHoldOnARealFolderNeverReplacesAndPrunesAfterwards) {
  platform.clock = &world.clock;
  world.clock.set_unix_ms(1'790'000'000'777);
  ASSERT_EQ(spool_folder(platform), spool());
  const std::string real = folder + "/Tavrel/Spool/";
  std::ofstream(real + "print-1-1.pdf", std::ios::binary) << "new";
  std::ofstream(real + "held-1790000000777.pdf", std::ios::binary) << "old";
  std::ofstream(real + "print-1-0.pdf", std::ios::binary) << "stale";
  fs::create_directory(real + "held-dir.pdf");
  {
    // Two days before the clock of the pass.
    win32::FileHandle stale(CreateFileW(win32::wide(spool() + "\\print-1-0.pdf").c_str(),
                                        FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0,
                                        nullptr));
    ASSERT_TRUE(stale);
    const uint64_t old = world.clock.now_filetime() - 2 * 86'400ull * 10'000'000;
    FILETIME time{static_cast<DWORD>(old), static_cast<DWORD>(old >> 32)};
    ASSERT_TRUE(SetFileTime(stale.get(), nullptr, nullptr, &time));
  }
  hold_printout(platform, spool() + "\\print-1-1.pdf", 3, "a reason");
  EXPECT_EQ(read_file(real + "held-1790000000777.pdf"), "old");
  EXPECT_EQ(read_file(real + "held-1790000000777-2.pdf"), "new");
  EXPECT_FALSE(fs::exists(real + "print-1-1.pdf"));
  EXPECT_FALSE(fs::exists(real + "print-1-0.pdf"));
  EXPECT_TRUE(fs::is_directory(real + "held-dir.pdf"));
  EXPECT_EQ(log_texts(),
            (std::vector<std::string>{
                concat("a printout of 3 bytes was held: a reason (", spool(),
                       "\\held-1790000000777-2.pdf)"),
                "print-1-0.pdf was removed from the spool folder (kept 30 days, or 1024 MB of held "
                "printouts, at most)"}));
}

// The areas' failure paths on the real system: no such printer (Wine has
// none), no such service, no such process.
TEST(WineConnectionAreas, MissingThingsGiveNothing) {
  Platform platform = win32::platform();
  EXPECT_TRUE(
      platform.spooler->list_jobs(concat("Tavrel-missing-", GetCurrentProcessId()), 64).empty());
  EXPECT_EQ(platform.services->process_id("TavrelNoSuchService"), std::nullopt);
  EXPECT_TRUE(platform.services->process_id("Spooler").has_value());  // 0 while stopped
  EXPECT_EQ(platform.processes->parent_pid(0xFFFFFFF0u), std::nullopt);
  // Acting as nobody, the thread has no token of its own to open.
  EXPECT_FALSE(platform.identity->open_thread_token());
}

}  // namespace
}  // namespace tavrel
