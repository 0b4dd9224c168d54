// The spool folder and the log on real folders under Wine: once with every
// area Win32 (Wine keeps no file security, so no folder is private), once
// with file security kept in memory and real folders and files.
#include "shared/log.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/memory/clock.h"
#include "platform/memory/eventlog.h"
#include "platform/memory/security.h"
#include "platform/memory/tracking.h"
#include "platform/win32/eventlog.h"
#include "platform/win32/platform.h"
#include "tests/wine/support/wine.h"

namespace tavrel {
namespace {

namespace fs = std::filesystem;

// Runs spool_folder and log_message on real folders, each test with its own ProgramData, and
// checks the folders, log files and event texts they leave. The fixture's platform starts with the
// Win32 areas and a recording event log; use_tracked_security then swaps in remembered file
// security, and has to be called before the first spool_folder call in tests that need a private
// folder. The cache is handed to every call of a test, so a fresh one stands for a restarted
// program. The three descriptors are the states a folder can be found in: private, open to other
// users, and owned by them.
const std::string kPrivate = "O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
// SYSTEM still owns this one, but BU gives ordinary users full access. In kUserOwned the entries
// are tight and the owner is what's wrong.
const std::string kWidened = "O:SYD:AI(A;OICI;FA;;;SY)(A;OICI;FA;;;BU)";
const std::string kUserOwned = "O:BUD:P(A;OICI;FA;;;SY)";

class WineSpool : public testing::Test {
 protected:
  void SetUp() override {
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    program_data = wine_test::windows_path(std::string(TAVREL_WINE_FIXTURES) + "/log-" + name);
    fs::remove_all(program_data);
    fs::create_directories(program_data);
    // Each test has its own ProgramData, so tests may run side by side.
    ASSERT_TRUE(SetEnvironmentVariableW(
        L"ProgramData", std::wstring(program_data.begin(), program_data.end()).c_str()));
    platform = win32::platform();
    // The recording event log replaces the real one so that tests can read back the texts.
    platform.eventlog = &events;
    data = join_path(program_data, "Tavrel");
    spool = join_path(data, "Spool");
  }
  // Real folders, file security in memory.
  void use_tracked_security() {
    // Both areas must be swapped together: tracking passes file calls to the real folders and
    // shares the security object, so a descriptor given at creation can be read back there.
    platform.files = &tracking;
    platform.security = &security;
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(program_data)) {
      out.push_back(entry.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::string read(const std::string& path) { return wine_test::read_file(path); }
  // The texts of printer.log's lines, without stamp and CR LF.
  static std::vector<std::string> log_texts(const std::string& folder) {
    return wine_test::log_texts(read(join_path(folder, "printer.log")));
  }

  std::string program_data, data, spool;
  Platform platform;
  memory::MemoryEventLog events;
  memory::MemoryFileSecurity security;
  Platform win32_platform = win32::platform();
  // Members are built in order of declaration, so this must stay below win32_platform and
  // security, which it refers to. It wraps the files of that separate platform, so replacing
  // platform.files doesn't make it refer to itself.
  memory::TrackingFiles tracking{*win32_platform.files, security};
  SpoolFolderCache cache;
};

TEST_F(WineSpool, WithoutStoredSecurityThereIsNoFolderAndNothingIsLeftBehind) {
  const std::vector<std::string> want = {
      data + " couldn't be made with permissions for SYSTEM and Administrators only",
      "no folder that only SYSTEM and Administrators can use could be made, so printouts are "
      "refused until one can"};
  // A failure isn't remembered: each call tries again and reports both texts again, so the count
  // goes 2, 4, 6 and the last two are compared each time.
  for (int call = 1; call <= 3; ++call) {
    SCOPED_TRACE(call);
    EXPECT_EQ(spool_folder(platform, cache), std::nullopt);
    EXPECT_TRUE(names().empty());
    const auto texts = events.texts();
    ASSERT_EQ(texts.size(), want.size() * call);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), texts.end() - want.size()));
  }
  events.clear();
  log_message(platform, cache, "print service started");
  const auto texts = events.texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "print service started");  // plain text, no stamp
  EXPECT_TRUE(names().empty());                      // no log file tried
}

TEST_F(WineSpool, TheRealEventLogTakesAWarning) {
  win32::Win32EventLog eventlog;
  EventReport event{"TavrelPrint", kEventWarningType, 0, 1, "a warning from a test"};
  EXPECT_TRUE(eventlog.report(event));
  platform.eventlog = &eventlog;
  report_event(platform, "printouts are refused (a test)");
}

TEST_F(WineSpool, MakesARealSpoolFolderAndLogsInIt) {
  use_tracked_security();
  ASSERT_EQ(spool_folder(platform, cache), spool);
  EXPECT_TRUE(fs::is_directory(spool));
  log_message(platform, cache, "print service started");
  const std::string content = read(join_path(spool, "printer.log"));
  // 20 for the stamp and its space, 21 for the text, 2 for CR LF.
  ASSERT_EQ(content.size(), 20 + 21 + 2) << content;
  EXPECT_TRUE(content.ends_with(" print service started\r\n")) << content;
  // "yyyy-mm-dd hh:mm:ss "
  for (size_t i : {4u, 7u}) EXPECT_EQ(content[i], '-');
  for (size_t i : {13u, 16u}) EXPECT_EQ(content[i], ':');
  EXPECT_TRUE(events.texts().empty());
}

TEST_F(WineSpool, RepairsAWidenedDataFolderAndMovesAWidenedSpoolFolderAside) {
  use_tracked_security();
  ASSERT_TRUE(tracking.create_directory(data, kWidened));
  ASSERT_TRUE(tracking.create_directory(spool, kWidened));
  std::ofstream(join_path(spool, "held-1.pdf")) << "held";
  memory::MemoryClock clock;
  // The moved-aside name ends in whole seconds: 1'790'000'000'000 ms gives .moved-1790000000.
  clock.set_unix_ms(1'790'000'000'000);
  platform.clock = &clock;
  ASSERT_EQ(spool_folder(platform, cache), spool);
  const std::string moved = spool + ".moved-1790000000";
  EXPECT_EQ(read(join_path(moved, "held-1.pdf")), "held");
  // The two folders are treated differently: the data folder gets its permissions repaired in
  // place, while the spool folder is renamed with its content and old permissions, and a new
  // private one takes its name.
  EXPECT_EQ(security.path_sddl(data), kPrivate);
  EXPECT_EQ(security.path_sddl(spool), kPrivate);
  EXPECT_EQ(security.path_sddl(moved), kWidened);
  EXPECT_EQ(log_texts(spool),
            (std::vector<std::string>{
                data + " let other users in; now only SYSTEM and Administrators can use it",
                spool +
                    " wasn't only SYSTEM's and Administrators' (its owner, its permissions, or a "
                    "link to elsewhere): moved to " +
                    moved + " and made again"}));
}

TEST_F(WineSpool, AFailedMoveAsideGivesARealFallbackFolder) {
  use_tracked_security();
  memory::MemoryClock clock;
  clock.set_unix_ms(1'790'000'000'000);
  platform.clock = &clock;
  // With users as the owner the data folder isn't repaired as in the test before, but has to be
  // moved aside.
  ASSERT_TRUE(tracking.create_directory(data, kUserOwned));
  // Something already has the moved-aside name, so the move fails.
  ASSERT_TRUE(tracking.create_directory(data + ".moved-1790000000", std::nullopt));
  const auto folder = spool_folder(platform, cache);
  ASSERT_TRUE(folder);
  const std::string name(last_component(*folder));
  // 13 is the length of "Tavrel-Spool-"; the 24 lower-case hex digits after it are what 12 bytes
  // take.
  ASSERT_EQ(name.size(), 13u + 24u) << name;
  EXPECT_TRUE(name.starts_with("Tavrel-Spool-"));
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 13), std::string::npos) << name;
  EXPECT_TRUE(fs::is_directory(*folder));
  const std::vector<std::string> want = {
      data +
          " isn't only SYSTEM's and Administrators' (its owner, its permissions, or a link to "
          "elsewhere), and it couldn't be moved aside, so it isn't used",
      "printouts are kept in " + *folder +
          " instead, a folder only SYSTEM and Administrators can use"};
  EXPECT_EQ(log_texts(*folder), want);
  // The same two texts go to the log in the fallback folder and to the event log, unlike a
  // successful repair, because printouts now live in an unusual place.
  EXPECT_EQ(events.texts(), want);
  // A restart (a fresh cache) finds the same fallback by listing.
  SpoolFolderCache restarted;
  EXPECT_EQ(spool_folder(platform, restarted), folder);
}

TEST_F(WineSpool, TheLogRotatesAboveItsSizeLimit) {
  use_tracked_security();
  ASSERT_EQ(spool_folder(platform, cache), spool);
  const std::string log = join_path(spool, "printer.log");
  const std::string old_log = join_path(spool, "printer.old.log");
  std::ofstream(old_log) << "older";
  // Exactly 1 MiB is still within the limit, so the next line is appended: 20 + 12 + 2 bytes make
  // 1,048,610. The call after that finds the file too big, replaces the old log with it and starts
  // a new one.
  std::ofstream(log, std::ios::binary) << std::string(1'048'576, 'x');
  log_message(platform, cache, "at the limit");
  EXPECT_EQ(read(old_log), "older");
  const uint64_t grown = fs::file_size(log);
  EXPECT_GT(grown, 1'048'576u);
  log_message(platform, cache, "above it");
  EXPECT_EQ(fs::file_size(old_log), grown);
  EXPECT_EQ(log_texts(spool), std::vector<std::string>{"above it"});
}

TEST_F(WineSpool, ThreadsRotatingTogetherKeepTheRotatedLog) {
  use_tracked_security();
  ASSERT_EQ(spool_folder(platform, cache), spool);
  const std::string log = join_path(spool, "printer.log");
  const std::string old_log = join_path(spool, "printer.old.log");
  constexpr int kThreads = 8;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    // One byte over the limit, so the first thread to log must rotate. The rotated log of the
    // round before is still there and has to be replaced.
    std::ofstream(log, std::ios::binary | std::ios::trunc) << std::string(1'048'577, 'x');
    std::vector<std::thread> threads;
    // Holds each thread until all eight are running, so that their size checks and renames are
    // likely to overlap.
    std::atomic<int> ready{0};
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        ready.fetch_add(1);
        while (ready.load() < kThreads) std::this_thread::yield();
        log_message(platform, cache, "line");
      });
    }
    for (auto& thread : threads) thread.join();
    // One rotation: the big file is kept whole, the new log holds whole lines.
    // (Wine's append-only writes from several handles can overwrite each
    // other, so lines may be missing here; Windows appends atomically.)
    EXPECT_EQ(fs::file_size(old_log), 1'048'577u);
    const auto texts = log_texts(spool);
    EXPECT_FALSE(texts.empty());
    // Each line takes 20 + 4 + 2 = 26 bytes, so a size that isn't 26 times the number of lines
    // shows a torn line.
    EXPECT_EQ(fs::file_size(log),
              texts.size() * std::string("yyyy-mm-dd hh:mm:ss line\r\n").size());
    for (const std::string& text : texts) EXPECT_EQ(text, "line");
  }
}

}  // namespace
}  // namespace tavrel
