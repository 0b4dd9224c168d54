// The log file and the event log on the in-memory platform.
#include "shared/log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/memory/world.h"

namespace tavrel {
namespace {

constexpr const char* kSpool = "C:\\ProgramData\\Tavrel\\Spool";
constexpr const char* kLog = "C:\\ProgramData\\Tavrel\\Spool\\printer.log";
constexpr const char* kOldLog = "C:\\ProgramData\\Tavrel\\Spool\\printer.old.log";

// The year is padded to at least four digits and the other fields to two, so year 33 gives 0033
// and 10000 keeps its five digits. The text goes in unchanged between one space and a CR LF: an
// empty text still leaves the space, and a text that ends in CR LF gets a second one.
TEST(LogLine, StampsWithPaddedLocalTime) {
  struct {
    LocalTime time;
    std::string text;
    std::string want;
  } cases[] = {
      {{2025, 3, 7, 9, 5, 3},
       "print service started",
       "2025-03-07 09:05:03 print service started\r\n"},
      {{2026, 12, 31, 23, 59, 59}, "", "2026-12-31 23:59:59 \r\n"},
      {{33, 1, 1, 0, 0, 0}, "x", "0033-01-01 00:00:00 x\r\n"},
      {{10000, 10, 10, 10, 10, 10}, "x", "10000-10-10 10:10:10 x\r\n"},
      {{2025, 3, 7, 9, 5, 3}, "two\nlines\r\n", "2025-03-07 09:05:03 two\nlines\r\n\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(log_line(c.time, c.text), c.want) << c.text;
}

class Log : public testing::Test {
 protected:
  // Just ProgramData exists at the start, so the first log call has to make the folders below it.
  // The fixed local time gives the stamp 2025-03-07 09:05:03 that the expected lines spell out.
  Log() {
    world.environment.set("ProgramData", "C:\\ProgramData");
    world.files.add_folder("C:\\ProgramData");
    world.clock.local = {2025, 3, 7, 9, 5, 3};
  }
  // Passes the fixture's cache each time, so a later call is served the folder the first one
  // found. The platform is read at the call, which lets a test swap one of its parts first.
  void log(std::string_view text) { log_message(platform, cache, text); }

  memory::World world;
  Platform platform = world.platform();
  SpoolFolderCache cache;
};

TEST_F(Log, AppendsStampedLinesToPrinterLog) {
  log("print service started");
  log("a text\nwith a line break");
  EXPECT_EQ(world.files.content(kLog),
            "2025-03-07 09:05:03 print service started\r\n"
            "2025-03-07 09:05:03 a text\nwith a line break\r\n");
  EXPECT_TRUE(world.eventlog.events().empty());
  // No handle outlives a log call.
  EXPECT_EQ(world.files.open_files(), 0);
}

// The limit is strict: a file of 1'048'576 bytes (1024 * 1024) still takes the line, one byte more
// and it first replaces printer.old.log. The size is tested before the write, so the new line
// opens the fresh log and isn't part of the rotated one.
TEST_F(Log, RotatesOnlyAboveOneMebibyte) {
  struct {
    size_t size;
    bool rotated;
  } cases[] = {{1'048'577, true}, {1'048'576, false}, {10, false}};
  // The cases share one world and one cache, so each puts known contents into both files before
  // the line under test.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    log("first");  // makes the spool folder
    const std::string big(c.size, 'x');
    world.files.add_file(kLog, big);
    world.files.add_file(kOldLog, "older");
    log("next");
    if (c.rotated) {
      EXPECT_EQ(world.files.content(kOldLog), big);
      EXPECT_EQ(world.files.content(kLog), "2025-03-07 09:05:03 next\r\n");
    } else {
      EXPECT_EQ(world.files.content(kOldLog), "older");
      EXPECT_EQ(world.files.content(kLog), big + "2025-03-07 09:05:03 next\r\n");
    }
  }
}

TEST_F(Log, AFailedRotationIsTriedAgainBeforeTheNextLine) {
  log("first");
  const std::string big(1'048'577, 'x');
  world.files.add_file(kLog, big);
  // The armed fault hits a single rename. The first call then appends to the oversized file all
  // the same; the second finds it still above the limit and rotates it, with "grows" as its last
  // line.
  world.files.faults.arm(memory::FilesOp::kMoveReplacing, 5);
  log("grows");
  EXPECT_EQ(world.files.content(kLog), big + "2025-03-07 09:05:03 grows\r\n");
  log("rotates");
  EXPECT_EQ(world.files.content(kOldLog), big + "2025-03-07 09:05:03 grows\r\n");
  EXPECT_EQ(world.files.content(kLog), "2025-03-07 09:05:03 rotates\r\n");
}

// A fault in logging never reaches the caller and isn't reported as an event either. A failed open
// or write costs the line it hit, and the calls after it work as before.
TEST_F(Log, FailuresAreSilentAndLoseOnlyTheLine) {
  struct {
    memory::FilesOp fault;
    const char* line;
  } cases[] = {{memory::FilesOp::kOpenAppend, "open_append"},
               {memory::FilesOp::kWrite, "write"},
               {memory::FilesOp::kFileSize, "file_size"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    world.files.faults.arm(c.fault, 5);
    log(c.line);
  }
  log("last");
  // The file_size failure skips only the size test: that line is written.
  EXPECT_EQ(world.files.content(kLog),
            "2025-03-07 09:05:03 file_size\r\n2025-03-07 09:05:03 last\r\n");
  EXPECT_TRUE(world.eventlog.events().empty());
  // Holds after the failed write too, when the file was already open.
  EXPECT_EQ(world.files.open_files(), 0);
}

TEST_F(Log, WithoutASpoolFolderTheTextBecomesAWarningEvent) {
  // Shuts both ways to a folder: no directory can be made, and no random bytes can be drawn to
  // name a fallback.
  world.random.faults.arm_always(memory::RandomOp::kFill, 5);
  world.files.faults.arm_always(memory::FilesOp::kCreateDirectory, 5);
  log("print service started");
  const auto events = world.eventlog.events();
  ASSERT_FALSE(events.empty());
  // The search for a folder reports its own failure before the message is passed on, so the
  // message is the last event and not the only one.
  const EventReport& last = events.back();
  EXPECT_EQ(last.source, "TavrelPrint");
  EXPECT_EQ(last.type, kEventWarningType);
  EXPECT_EQ(last.category, 0);
  EXPECT_EQ(last.id, 1u);
  EXPECT_EQ(last.text, "print service started");
  EXPECT_FALSE(world.files.exists(kSpool));
}

TEST_F(Log, ReportEventNeverFailsOutward) {
  // The fault takes the first event; its loss doesn't show to the caller, and the second is
  // reported normally.
  world.eventlog.faults.arm(memory::EventLogOp::kReport, 5);
  report_event(platform, "lost");
  report_event(platform, "kept");
  EXPECT_EQ(world.eventlog.texts(), std::vector<std::string>{"kept"});
}

TEST_F(Log, FallbackMessagesReachTheLogInTheFallbackFolder) {
  // A file stands where the data folder belongs and can't be moved away, which forces a fallback
  // folder.
  world.files.add_file("C:\\ProgramData\\Tavrel", "in the way");
  world.files.faults.arm_always(memory::FilesOp::kMove, 5);
  log("hello");
  // Served from the cache that the log call filled, so this is the folder the line went to.
  const auto folder = spool_folder(platform, cache);
  ASSERT_TRUE(folder);
  const auto content = world.files.content(join_path(*folder, "printer.log"));
  ASSERT_TRUE(content);
  // The messages about the change of folder are written first, hence "hello" at the very end.
  EXPECT_TRUE(content->ends_with(" hello\r\n")) << *content;
  EXPECT_NE(content->find(" printouts are kept in " + *folder), std::string::npos) << *content;
  // Both events are about the change of folder. "hello" has a log to go to and adds none.
  EXPECT_EQ(world.eventlog.texts().size(), 2u);
}

// Memory files made safe for threads, with a gate that widens the window of
// the rotation race: the first size query waits (up to 200 ms) for a second
// one; every later query reads the size, then waits (up to 2 s) until some
// line has been appended, and only then returns.
class GatedFiles final : public ForwardingFiles {
 public:
  explicit GatedFiles(memory::MemoryFiles& inner) : ForwardingFiles(inner) {}

  // Like the other plain forwarding methods, holds mutex_ for the whole inner call, because both
  // threads work on the same memory files.
  std::optional<uint32_t> attributes(const std::string& path) override {
    std::lock_guard lock(mutex_);
    return ForwardingFiles::attributes(path);
  }
  bool is_file(const std::string& path) override {
    std::lock_guard lock(mutex_);
    return ForwardingFiles::is_file(path);
  }
  OsResult<std::unique_ptr<File>> create_new(const std::string& path) override {
    std::lock_guard lock(mutex_);
    return ForwardingFiles::create_new(path);
  }
  OsResult<std::unique_ptr<File>> open_read(const std::string& path) override {
    std::lock_guard lock(mutex_);
    return ForwardingFiles::open_read(path);
  }
  // Wraps the opened file so that its writes and its closing take the mutex as well, and so that
  // the gate can see each append. A failed open is passed on as it is.
  OsResult<std::unique_ptr<File>> open_append(const std::string& path) override {
    std::lock_guard lock(mutex_);
    auto file = ForwardingFiles::open_append(path);
    if (!file) return file;
    return std::unique_ptr<File>(std::make_unique<GatedFile>(*this, std::move(*file)));
  }
  OsStatus create_directory(const std::string& path,
                            const std::optional<std::string>& sddl) override {
    std::lock_guard lock(mutex_);
    return ForwardingFiles::create_directory(path, sddl);
  }
  OsStatus move(const std::string& from, const std::string& to) override {
    std::lock_guard lock(mutex_);
    return ForwardingFiles::move(from, to);
  }
  OsStatus move_replacing(const std::string& from, const std::string& to) override {
    std::lock_guard lock(mutex_);
    return ForwardingFiles::move_replacing(from, to);
  }
  OsStatus remove_file(const std::string& path) override {
    std::lock_guard lock(mutex_);
    return ForwardingFiles::remove_file(path);
  }
  OsStatus remove_directory(const std::string& path) override {
    std::lock_guard lock(mutex_);
    return ForwardingFiles::remove_directory(path);
  }
  OsResult<std::vector<DirEntry>> list(const std::string& folder) override {
    std::lock_guard lock(mutex_);
    return ForwardingFiles::list(folder);
  }
  OsResult<std::vector<DirEntry>> list_until_failure(const std::string& folder) override {
    std::lock_guard lock(mutex_);
    return ForwardingFiles::list_until_failure(folder);
  }
  std::optional<uint32_t> attributes_followed(const std::string& path) override {
    std::lock_guard lock(mutex_);
    return ForwardingFiles::attributes_followed(path);
  }
  OsResult<std::unique_ptr<Listing>> open_listing(const std::string& folder) override {
    std::lock_guard lock(mutex_);
    return ForwardingFiles::open_listing(folder);
  }
  // If rotation is guarded by a lock in the code under test, the second query can't come in time:
  // the first wait runs out, and that thread rotates and writes before the other one asks. Without
  // such a lock both threads read the big size, and the second gets it back only after the first
  // has rotated and written, so it would rename the nearly empty log over the rotated one.
  OsResult<uint64_t> file_size(const std::string& path) override {
    // A unique_lock, since the waits have to release mutex_; otherwise the other thread could
    // neither query nor append.
    std::unique_lock lock(mutex_);
    // Read before the waits, so the size returned may be out of date by then. That delay is the
    // window under test.
    auto size = ForwardingFiles::file_size(path);
    if (++size_queries_ == 1) {
      // Lets a second thread read the same size first, when nothing holds it off.
      queried_.notify_all();
      queried_.wait_for(lock, std::chrono::milliseconds(200), [this] { return size_queries_ > 1; });
    } else {
      queried_.notify_all();
      // appends_ never goes down, so once a line is written later queries pass without waiting.
      appended_.wait_for(lock, std::chrono::seconds(2), [this] { return appends_ > 0; });
    }
    return size;
  }

 private:
  class GatedFile final : public File {
   public:
    GatedFile(GatedFiles& files, std::unique_ptr<File> inner)
        : files_(files), inner_(std::move(inner)) {}
    // Closes the inner file under the mutex. A GatedFile must therefore not be destroyed by a
    // thread that already holds mutex_, which isn't recursive.
    ~GatedFile() override {
      std::lock_guard lock(files_.mutex_);
      inner_.reset();
    }
    OsResult<size_t> read(void* buffer, size_t size) override {
      std::lock_guard lock(files_.mutex_);
      return inner_->read(buffer, size);
    }
    OsResult<size_t> write(const void* buffer, size_t size) override {
      std::lock_guard lock(files_.mutex_);
      auto wrote = inner_->write(buffer, size);
      // Counted for a failed write too, so the gate opens in either case.
      ++files_.appends_;
      files_.appended_.notify_all();
      return wrote;
    }
    OsStatus flush() override {
      std::lock_guard lock(files_.mutex_);
      return inner_->flush();
    }

   private:
    // Has to outlive the file, whose methods and destructor lock its mutex_.
    GatedFiles& files_;
    std::unique_ptr<File> inner_;
  };

  // Guards the inner files and both counters, and is the mutex both condition variables wait with.
  std::mutex mutex_;
  std::condition_variable queried_;
  std::condition_variable appended_;
  int size_queries_ = 0;
  int appends_ = 0;
};

TEST_F(Log, TwoThreadsRotatingTogetherKeepTheRotatedLog) {
  log("first");  // makes the spool folder
  const std::string big(1'048'577, 'x');
  world.files.add_file(kLog, big);
  GatedFiles gated(world.files);
  // Swapped in before the threads start; world.files is read directly again only after both are
  // joined.
  platform.files = &gated;
  std::thread first([&] { log("one"); });
  std::thread second([&] { log("two"); });
  first.join();
  second.join();
  // A second rename, after the first thread's line, would have put that
  // nearly empty log in place of the rotated one.
  EXPECT_EQ(world.files.content(kOldLog), big);
  const auto content = world.files.content(kLog);
  ASSERT_TRUE(content);
  // Both lines are 25 bytes long (19 of stamp, a space, 3 letters, CR LF), so the sum of 50 holds
  // in either order and shows that neither line was lost.
  EXPECT_EQ(content->size(), 2 * std::string("2025-03-07 09:05:03 one\r\n").size()) << *content;
}

}  // namespace
}  // namespace tavrel
