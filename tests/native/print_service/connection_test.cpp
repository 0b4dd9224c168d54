/*
 * Runs whole pipe connections against an in-memory world and checks what becomes of each printout:
 * delivered, held, thrown away or refused. A test queues connections with scripted reads, serves
 * them, then looks at the files, the log and the counters for reads, spooler listings and reverts.
 * The fixture lays a watch over the files to prove that a spool file is closed before it is
 * copied, renamed or deleted. Later tests call spool_printout directly or swap in files that store
 * nothing, so that sizes around 4 GiB can be tried.
 */
#include "print_service/connection.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/text.h"
#include "tests/support/spool.h"

namespace tavrel {
namespace {

using memory::PipeConnection;
using testing_support::kPipePath;
using testing_support::kSpool;
using testing_support::kSpoolerPid;

// Appears as "process 900" in the expected log lines, as the spooler's id does as 700.
constexpr uint32_t kHelperPid = 900;
constexpr const char* kHelperImage = "C:\\Windows\\System32\\PrintIsolationHost.exe";
constexpr const char* kSpoolName = "print-4242-1790000000123.pdf";
constexpr const char* kSpoolPath = "C:\\ProgramData\\Tavrel\\Spool\\print-4242-1790000000123.pdf";
// Holding a printout renames its spool file: the "print-" prefix and the process number go, and
// the time in milliseconds stays.
constexpr const char* kHeldPath = "C:\\ProgramData\\Tavrel\\Spool\\held-1790000000123.pdf";
constexpr const char* kNotSignedIn = "job 0 (alice): not delivered: alice isn't signed in here";

// Files that count the handles they gave out and, whenever a spool file
// ("print-...") is deleted, renamed or opened to be copied, note how many were
// open: the spool file must be closed by then.
class SpoolFileWatch final : public ForwardingFiles {
 public:
  using ForwardingFiles::ForwardingFiles;

  // Creation isn't noted as a use, because the handle made here is the very one the service writes
  // the printout through.
  OsResult<std::unique_ptr<File>> create_new(const std::string& path) override {
    return watched(inner().create_new(path));
  }
  // Noted before the open, so that the handle about to be made isn't counted. A copy that starts
  // after the spool file was closed therefore notes 0.
  OsResult<std::unique_ptr<File>> open_read(const std::string& path) override {
    note(path);
    return watched(inner().open_read(path));
  }
  OsResult<std::unique_ptr<File>> open_append(const std::string& path) override {
    return watched(inner().open_append(path));
  }
  OsStatus move(const std::string& from, const std::string& to) override {
    note(from);
    return inner().move(from, to);
  }
  OsStatus move_replacing(const std::string& from, const std::string& to) override {
    note(from);
    return inner().move_replacing(from, to);
  }
  OsStatus remove_file(const std::string& path) override {
    note(path);
    return inner().remove_file(path);
  }

  // The handles open at each use of a spool file, in order.
  std::vector<int> open_at_use;

 private:
  // Raises the shared count for as long as the object lives, so forgetting to destroy a handle
  // shows up as an open one. It refers to the counter inside the watch, which must outlive each
  // file it gave out.
  class WatchedFile final : public File {
   public:
    WatchedFile(std::unique_ptr<File> inner, int& open) : inner_(std::move(inner)), open_(open) {
      ++open_;
    }
    ~WatchedFile() override { --open_; }
    OsResult<size_t> read(void* buffer, size_t size) override { return inner_->read(buffer, size); }
    OsResult<size_t> write(const void* buffer, size_t size) override {
      return inner_->write(buffer, size);
    }
    OsStatus flush() override { return inner_->flush(); }

   private:
    std::unique_ptr<File> inner_;
    int& open_;
  };

  OsResult<std::unique_ptr<File>> watched(OsResult<std::unique_ptr<File>> file) {
    // A failed open made no handle, so the error passes through uncounted.
    if (!file) return file;
    return std::make_unique<WatchedFile>(std::move(*file), open_);
  }
  // Only the last component decides. Held files, the copies in a user's folder and the installed
  // program don't begin with "print-", so using them records nothing.
  void note(const std::string& path) {
    if (last_component(path).starts_with("print-")) open_at_use.push_back(open_);
  }

  int open_ = 0;
};

// The base world has a spooler but no helper process. The constructor adds one with the spooler as
// its parent, since without it each connection from helper() would be refused before a byte is
// read.
class Connection : public testing::Test, public testing_support::SpoolWorld {
 protected:
  Connection() {
    world.processes.add_process(kHelperPid, kHelperImage);
    world.processes.set_parent(kHelperPid, kSpoolerPid);
    watch_files(world.files);
  }

  // Puts the spool-file watch over `inner` as the platform's files.
  void watch_files(Files& inner) {
    // Replacing the watch starts again with a count of 0 and an empty list, so this belongs before
    // anything is served. The watch only refers to `inner`, which must live as long as it is used.
    watch = std::make_unique<SpoolFileWatch>(inner);
    platform.files = watch.get();
  }
  std::unique_ptr<SpoolFileWatch> watch;

  // A connection of the print helper writing as alice.
  static PipeConnection helper(std::vector<PipeConnection::Read> reads) {
    // The reads are a script: each entry gives a size and, if wanted, a fill byte and an error.
    // When the script runs out, the printout has ended.
    PipeConnection c;
    c.client_pid = kHelperPid;
    c.reads = std::move(reads);
    c.client_user = TokenAccount{"alice", "S-1-5-21-7-1001"};
    return c;
  }

  // Serves each queued connection in turn; gives how much each one read.
  std::vector<uint64_t> serve(std::vector<PipeConnection> connections) {
    // The elements are moved into the queue, but the vector keeps its size, which the loop below
    // still uses.
    for (auto& c : connections) world.pipes.queue(kPipePath, std::move(c));
    auto server = world.pipes.create_server(kPipePath, std::nullopt);
    EXPECT_TRUE(server);
    std::vector<uint64_t> read;
    auto& memory_server = static_cast<memory::MemoryPipeServer&>(**server);
    for (size_t i = 0; i < connections.size(); ++i) {
      // bytes_read() runs on over all connections of one server, so each connection's share is the
      // difference.
      const uint64_t before = memory_server.bytes_read();
      EXPECT_TRUE((*server)->connect());
      // Runs between connect and disconnect, as in a real server loop; the disconnect frees the
      // same server for the next queued client.
      serve_connection(platform, **server);
      (*server)->disconnect();
      read.push_back(memory_server.bytes_read() - before);
    }
    return read;
  }

  // Whatever happened, no handle is left open, none was open when a spool
  // file was deleted, renamed or copied, and the thread is itself.
  void expect_clean() {
    // Call this last, once serve() has returned, when the handles and tokens of the job should be
    // gone. It can't follow a test where the revert fails, since it demands that the process
    // wasn't ended.
    EXPECT_EQ(world.files.open_files(), 0);
    for (int open : watch->open_at_use) EXPECT_EQ(open, 0) << "handles open at a spool file's use";
    EXPECT_EQ(world.identity.depth(), 0);
    EXPECT_EQ(world.identity.open_tokens(), 0);
    EXPECT_FALSE(world.identity.ended_process());
  }
};

// Each case spoils one fact the client check depends on, then expects one log line and an
// untouched pipe.
TEST_F(Connection, RefusesBeforeReadingAnything) {
  const std::string tail = ": not the print spooler or one of its print helpers";
  const struct {
    const char* what;
    std::function<void(memory::World&, PipeConnection&)> arrange;
    std::string line;
  } cases[] = {
      {"client's process id unreadable",
       [](memory::World&, PipeConnection& c) { c.client_pid.reset(); },
       "refused a connection from the client's process isn't known" + tail},
      {"no spooler service",
       [](memory::World& w, PipeConnection&) { w.services.remove_service("Spooler"); },
       "refused a connection from the print spooler's process isn't known" + tail},
      {"spooler stopped",
       [](memory::World& w, PipeConnection&) { w.services.set_service("Spooler", 0); },
       "refused a connection from the print spooler's process isn't known" + tail},
      {"status query fails",
       [](memory::World& w, PipeConnection&) {
         // A failed query must end like a stopped service: without the spooler's id no client can
         // be judged, so the connection is refused.
         w.services.faults.arm(memory::ServicesOp::kProcessId, 5);
       },
       "refused a connection from the print spooler's process isn't known" + tail},
      {"started by another process",
       [](memory::World& w, PipeConnection&) { w.processes.set_parent(kHelperPid, 1234); },
       concat("refused a connection from process 900 (", kHelperImage,
              ", started by 1234; the print spooler is 700)") +
           tail},
      {"image path and parent unreadable",
       [](memory::World& w, PipeConnection&) { w.processes.end_process(kHelperPid); },
       "refused a connection from process 900 (unknown, started by unknown; the print spooler is "
       "700)" +
           tail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new world for each case, because the arrangements remove services and processes that the
    // next case needs.
    SpoolWorld fresh;
    fresh.world.processes.add_process(kHelperPid, kHelperImage);
    fresh.world.processes.set_parent(kHelperPid, kSpoolerPid);
    // With 5000 bytes waiting, a count of 0 read below means that the refusal came first and not
    // that there was nothing to read.
    PipeConnection connection = helper({{5000}});
    c.arrange(fresh.world, connection);
    fresh.world.pipes.queue(kPipePath, std::move(connection));
    auto server = fresh.world.pipes.create_server(kPipePath, std::nullopt);
    ASSERT_TRUE(server);
    ASSERT_TRUE((*server)->connect());
    serve_connection(fresh.platform, **server);
    EXPECT_EQ(static_cast<memory::MemoryPipeServer&>(**server).bytes_read(), 0u);
    EXPECT_EQ(fresh.log(), std::vector<std::string>{c.line});
    EXPECT_TRUE(fresh.spool_files().empty());
    EXPECT_EQ(fresh.world.spooler.lists(), 0);
  }
}

// Without the client's id the verdict is already certain, so the service manager isn't asked for
// the spooler's.
TEST_F(Connection, AClientCheckNeedsNoSpoolerQueryWhenItsProcessIsUnknown) {
  PipeConnection c = helper({{10}});
  c.client_pid.reset();
  serve({c});
  EXPECT_EQ(world.services.queries(), 0);
}

// The sizes lie around the 65536-byte read buffer: below it, exactly on it, and spread so that
// reads and buffer ends don't line up.
TEST_F(Connection, ReceivesPrintoutsOfEverySizeWhole) {
  const struct {
    const char* what;
    std::vector<PipeConnection::Read> reads;
    uint64_t bytes;
  } cases[] = {
      {"one chunk", {{100, 'a'}}, 100},
      {"exactly one buffer", {{65536, 'b'}}, 65536},
      {"many chunks of odd sizes", {{70000, 'c'}, {1, 'd'}, {200000, 'e'}}, 270001},
      {"client gone mid-printout", {{3000, 'f'}, {0, 'x', kErrorBrokenPipe}, {500, 'g'}}, 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SpoolWorld fresh;
    fresh.world.processes.add_process(kHelperPid, kHelperImage);
    fresh.world.processes.set_parent(kHelperPid, kSpoolerPid);
    fresh.world.pipes.queue(kPipePath, helper(c.reads));
    auto server = fresh.world.pipes.create_server(kPipePath, std::nullopt);
    ASSERT_TRUE(server);
    ASSERT_TRUE((*server)->connect());
    serve_connection(fresh.platform, **server);
    std::string want;
    for (const auto& r : c.reads) {
      // A broken pipe counts as the end of the printout, not as a failure. The 3000 bytes before
      // it are held, and the 500 scripted after it never belong to it.
      if (r.error) break;
      want += std::string(r.size, static_cast<char>(r.fill));
    }
    // alice isn't signed in, so the printout is held whole.
    EXPECT_EQ(fresh.world.files.content(kHeldPath), want);
    EXPECT_EQ(fresh.log(), std::vector<std::string>{concat("a printout of ", c.bytes,
                                                           " bytes was held: ", kNotSignedIn, " (",
                                                           kHeldPath, ")")});
    EXPECT_EQ(fresh.world.spooler.lists(), 1);  // the owner facts are read once
    // The thread acts as the client once per printout, to learn who sent it, and not once per
    // chunk.
    EXPECT_EQ(fresh.world.identity.reverts(), 1);
    EXPECT_EQ(fresh.world.files.open_files(), 0);
    EXPECT_EQ(fresh.world.identity.depth(), 0);
  }
}

TEST_F(Connection, ADeliveredPrintoutIsCopiedFromTheClosedSpoolFileThenRemoved) {
  // Delivery needs all of what follows: an active session with alice's SID, her local app data
  // folder, and the install folder with the program in it. The other tests leave this out, which
  // is why their printouts are held.
  world.sessions.sessions = {{1, kSessionActive, "alice", "S-1-5-21-7-1001"}};
  world.sessions.app_data["alice"] = "C:\\Users\\alice\\AppData\\Local";
  world.files.add_folder("C:\\Users\\alice\\AppData\\Local");
  world.registry.set("SOFTWARE\\Orlenby\\Tavrel", "InstallDir", "C:\\Program Files\\Tavrel");
  world.files.add_folder("C:\\Program Files\\Tavrel");
  world.files.add_file("C:\\Program Files\\Tavrel\\Tavrel.exe");
  serve({helper({{100, 'p'}})});
  const std::string printout =
      "C:\\Users\\alice\\AppData\\Local\\Orlenby\\Tavrel\\printouts\\job-0-4242\\Printout.pdf";
  EXPECT_EQ(world.files.content(printout), std::string(100, 'p'));
  EXPECT_TRUE(spool_files().empty());
  EXPECT_EQ(log(), std::vector<std::string>{concat("job 0 (alice, 100 bytes): ", printout)});
  // The copy's read and the removal, each after the spool file was closed.
  EXPECT_EQ(watch->open_at_use.size(), 2u);
  expect_clean();
}

// The first read already gives the end, so the spool file is deleted again, no owner is looked up
// and the thread never acts as the client.
TEST_F(Connection, AnEmptyPrintoutLeavesNothingAndReadsNoOwner) {
  serve({helper({})});
  EXPECT_TRUE(spool_files().empty());
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(world.spooler.lists(), 0);
  EXPECT_EQ(world.identity.reverts(), 0);
  expect_clean();
}

TEST_F(Connection, OwnerFactsAreReadBeforeTheFirstChunkIsWritten) {
  bool file_empty_at_listing = false;
  // Runs in the middle of the job, when the spooler is asked for its jobs. The first 10 bytes have
  // been read by then but must not be in the file yet.
  world.spooler.on_list = [&] { file_empty_at_listing = world.files.content(kSpoolPath) == ""; };
  serve({helper({{10}, {10}})});
  EXPECT_TRUE(file_empty_at_listing);
  EXPECT_EQ(world.spooler.lists(), 1);
}

// After a failed write the service stops reading instead of draining the pipe, and what did reach
// the file is held with a note that it is cut short.
TEST_F(Connection, AWriteFailureHoldsTheCutShortFileAndReadsNoMore) {
  // Lets two writes through and fails the third. Of the 327680 bytes sent, 3 * 65536 = 196608 are
  // read and 2 * 65536 = 131072 are stored, the two numbers in the log line.
  world.files.faults.arm_after(memory::FilesOp::kWrite, 2, kErrorDiskFull);
  const auto read = serve({helper({{65536 * 5}})});
  // Three chunks were read: two written, the third failed; the rest stays
  // in the pipe.
  EXPECT_EQ(read, std::vector<uint64_t>{65536 * 3});
  EXPECT_EQ(world.files.content(kHeldPath), std::string(65536 * 2, 'x'));
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "a printout couldn't be written to the spool folder",
                       concat("a printout of 196608 bytes was held: job 0 (alice): cut short: only "
                              "131072 bytes could be written to the spool folder (",
                              kHeldPath, ")")}));
  expect_clean();
}

// The spool file is made with create_new, which fails when the name exists. The client is still
// read to its end, so it can finish sending, but no owner is looked up for data that is dropped.
TEST_F(Connection, ATakenSpoolNameIsNeverOverwrittenAndTheDataIsDrained) {
  world.files.add_file(kSpoolPath, "earlier");
  const auto read = serve({helper({{100000}})});
  EXPECT_EQ(read, std::vector<uint64_t>{100000});
  EXPECT_EQ(world.files.content(kSpoolPath), "earlier");
  ASSERT_EQ(log().size(), 1u);
  // rfind with position 0 asks whether the line begins with this text; the reason after the colon
  // is left open.
  EXPECT_EQ(log()[0].rfind(concat("can't keep a printout in ", kSpoolPath, ": "), 0), 0u)
      << log()[0];
  EXPECT_EQ(world.spooler.lists(), 0);
  expect_clean();
}

TEST_F(Connection, WithoutASpoolFolderEverythingIsReadThenRefused) {
  SpoolWorld bare;  // ProgramData can't take a folder
  bare.world.processes.add_process(kHelperPid, kHelperImage);
  bare.world.processes.set_parent(kHelperPid, kSpoolerPid);
  // Fails each attempt to make a folder, not just one, so there is no second chance to get a spool
  // folder.
  bare.world.files.faults.arm_always(memory::FilesOp::kCreateDirectory, kErrorAccessDenied);
  bare.world.pipes.queue(kPipePath, helper({{70000}, {5}}));
  auto server = bare.world.pipes.create_server(kPipePath, std::nullopt);
  ASSERT_TRUE(server);
  ASSERT_TRUE((*server)->connect());
  serve_connection(bare.platform, **server);
  // Both chunks are read although nothing can be kept: 70000 + 5.
  EXPECT_EQ(static_cast<memory::MemoryPipeServer&>(**server).bytes_read(), 70005u);
  const auto texts = bare.world.eventlog.texts();
  // Searched for among all the lines, because other messages about the missing folder may stand in
  // the same log.
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "a printout was refused: there is no folder only SYSTEM and Administrators "
                      "can use to keep it in"),
            texts.end());
  EXPECT_EQ(bare.world.spooler.lists(), 0);
}

// An exception thrown while a job is served must not leave serve_connection, or the loop that
// takes the next client would end with it.
TEST_F(Connection, AnInternalFailureIsCaughtAndTheNextConnectionIsServed) {
  world.spooler.on_list = [this] {
    world.spooler.on_list = nullptr;  // only the first job fails
    throw std::out_of_range("index out of range");
  };
  // The first job's spool file stays behind under a name made from the clock. At the same
  // millisecond the second job would find that name taken and be refused, so the clock moves on by
  // 1 ms as it connects.
  PipeConnection next = helper({{7}});
  next.on_connect = [this] { world.clock.advance_ms(1); };  // a new spool file name
  serve({helper({{100}}), next});
  // The first spool file stays as it was; the second printout goes on.
  EXPECT_EQ(world.files.content(kSpoolPath), "");
  EXPECT_EQ(log()[0], "an internal error (panic) in one job was caught; going on");
  ASSERT_EQ(log().size(), 2u);
  EXPECT_NE(log()[1].find("a printout of 7 bytes was held"), std::string::npos) << log()[1];
  expect_clean();
}

// A thread that can't stop acting as alice must not serve the next client, so the process ends.
// expect_clean() is left out because it requires the opposite.
TEST_F(Connection, AFailedRevertEndsTheProcess) {
  world.identity.faults.arm(memory::IdentityOp::kRevert, kErrorAccessDenied);
  serve({helper({{10}})});
  EXPECT_TRUE(world.identity.ended_process());
}

// A spool file that counts what it is given and keeps nothing, so that
// printouts of 4 GiB need no memory.
class CountingFile final : public File {
 public:
  OsResult<size_t> read(void*, size_t) override { return size_t{0}; }
  OsResult<size_t> write(const void*, size_t size) override {
    // Needs 64 bits: the limit of 4294967296 is one more than a 32-bit counter can hold.
    written += size;
    return size;
  }
  OsStatus flush() override { return {}; }
  uint64_t written = 0;
};

// Writing stops at the limit while reading and counting go on. In the last case 4294967296 +
// 196613 bytes are counted and 4294967296 written, so a caller can tell an oversized printout by
// its byte_count.
TEST_F(Connection, TheLimitIsFourGibibytesCountedInSixtyFourBits) {
  const struct {
    uint64_t sent;
    uint64_t written;
  } cases[] = {
      {kMaxPrintoutBytes, kMaxPrintoutBytes},
      {kMaxPrintoutBytes + 1, kMaxPrintoutBytes},
      {kMaxPrintoutBytes + 65536 * 3 + 5, kMaxPrintoutBytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    SpoolWorld fresh;
    // The helper process isn't added to this world. It isn't needed, because spool_printout is
    // called directly and the client check is made before it, in serve_connection.
    fresh.world.pipes.queue(kPipePath, helper({{static_cast<size_t>(c.sent)}}));
    auto server = fresh.world.pipes.create_server(kPipePath, std::nullopt);
    ASSERT_TRUE(server);
    ASSERT_TRUE((*server)->connect());
    CountingFile file;
    std::vector<unsigned char> buffer(kReadBufferBytes);
    const SpoolOutcome outcome = spool_printout(fresh.platform, **server, file, buffer);
    EXPECT_EQ(outcome.byte_count, c.sent);
    EXPECT_EQ(file.written, c.written);
    // The same in all three cases, so it doesn't tell a printout over the limit from one that
    // fits.
    EXPECT_FALSE(outcome.kept);
    EXPECT_TRUE(outcome.facts);
    EXPECT_EQ(fresh.world.spooler.lists(), 1);
  }
}

// A spool file that takes at most 1000 bytes a call, as a short write can.
class ShortWriteFile final : public File {
 public:
  OsResult<size_t> read(void*, size_t) override { return size_t{0}; }
  OsResult<size_t> write(const void* buffer, size_t size) override {
    // A success with fewer bytes than asked for isn't an error. A full chunk of 65536 bytes takes
    // 66 calls: 65 of 1000 bytes and one of 536.
    const size_t n = size < 1000 ? size : 1000;
    data.append(static_cast<const char*>(buffer), n);
    return n;
  }
  OsStatus flush() override { return {}; }
  std::string data;
};

// A writer that ignored the returned size would lose the rest of each chunk, and one that started
// the chunk again would repeat its beginning. Two fill letters show that the order holds across
// chunks as well.
TEST_F(Connection, ShortWritesGoOnWithTheRestOfTheChunk) {
  world.pipes.queue(kPipePath, helper({{70'000, 'a'}, {2'500, 'b'}}));
  auto server = world.pipes.create_server(kPipePath, std::nullopt);
  ASSERT_TRUE(server);
  ASSERT_TRUE((*server)->connect());
  ShortWriteFile file;
  std::vector<unsigned char> buffer(kReadBufferBytes);
  const SpoolOutcome outcome = spool_printout(platform, **server, file, buffer);
  EXPECT_EQ(outcome.byte_count, 72'500u);
  EXPECT_FALSE(outcome.kept);
  // Compared inside EXPECT_TRUE, so that a failure doesn't print 72500 characters twice.
  EXPECT_TRUE(file.data == std::string(70'000, 'a') + std::string(2'500, 'b'));
}

// Files whose new files keep nothing, for serving printouts of 4 GiB.
class SinkFiles final : public ForwardingFiles {
 public:
  using ForwardingFiles::ForwardingFiles;
  OsResult<std::unique_ptr<File>> create_new(const std::string& p) override {
    // The real file is still created, so its name exists and can later be renamed or deleted. Its
    // handle closes when `made` goes at the return, and the caller writes to a CountingFile
    // instead.
    auto made = inner().create_new(p);
    if (!made) return made;
    return std::make_unique<CountingFile>();
  }
};

TEST_F(Connection, APrintoutOfExactlyTheLimitIsSettled) {
  // The watch goes over the sink, and the sink over the world's files: handles are still counted,
  // while the data never reaches memory.
  SinkFiles sink(world.files);
  watch_files(sink);
  const auto read = serve({helper({{static_cast<size_t>(kMaxPrintoutBytes)}})});
  EXPECT_EQ(read, std::vector<uint64_t>{kMaxPrintoutBytes});
  // The limit itself is allowed: 4096 * 1024 * 1024 bytes are held like any other printout, and
  // only one byte more is too large.
  EXPECT_EQ(spool_files(), std::vector<std::string>{"held-1790000000123.pdf"});
  EXPECT_EQ(log(), std::vector<std::string>{concat("a printout of 4294967296 bytes was held: ",
                                                   kNotSignedIn, " (", kHeldPath, ")")});
  expect_clean();
}

TEST_F(Connection, APrintoutAboveTheLimitIsReadToItsEndAndThrownAway) {
  SinkFiles sink(world.files);
  watch_files(sink);
  // The byte too many comes as a read of its own, after the limit was reached exactly. The service
  // can only learn of it by reading on, and must then delete a file that was complete until that
  // moment.
  const auto read = serve({helper({{static_cast<size_t>(kMaxPrintoutBytes)}, {1}})});
  EXPECT_EQ(read, std::vector<uint64_t>{kMaxPrintoutBytes + 1});
  EXPECT_TRUE(spool_files().empty());
  EXPECT_EQ(log(), std::vector<std::string>{"a printout of 4294967297 bytes was thrown away: "
                                            "larger than the 4096 MB the service keeps"});
  expect_clean();
}

// The deletion of an empty or an oversized spool file fails: nothing more
// is logged, and the file stays under its "print-" name for pruning.
TEST_F(Connection, AFailedDeletionLeavesTheSpoolFileUnderItsName) {
  // The table covers the two outcomes that end in a deletion instead of a hold or a delivery.
  const struct {
    const char* what;
    std::vector<PipeConnection::Read> reads;
    std::vector<std::string> log;
  } cases[] = {
      {"empty", {}, {}},
      {"above the limit",
       {{static_cast<size_t>(kMaxPrintoutBytes)}, {1}},
       {"a printout of 4294967297 bytes was thrown away: larger than the 4096 MB the service "
        "keeps"}},
  };
  // A fresh connection world for each case.
  struct Fresh : Connection {
    // testing::Test leaves TestBody pure virtual, so the fixture can only be created by hand with
    // a body, here an empty one. The using lines make its protected helpers callable from the
    // loop.
    void TestBody() override {}
    using Connection::expect_clean;
    using Connection::serve;
  };
  for (const auto& c : cases) {
    Fresh fresh;
    SinkFiles sink(fresh.world.files);
    // Puts the sink straight under the platform, without the watch, so expect_clean() goes by the
    // world's own counts of open files, tokens and depth here.
    fresh.platform.files = &sink;
    // Armed on the world's files below the sink, which forwards deletions to them.
    fresh.world.files.faults.arm_always(memory::FilesOp::kRemoveFile, kErrorAccessDenied);
    fresh.serve({helper(c.reads)});
    // The name must not change to "held-" either: a failed deletion doesn't turn into a hold.
    EXPECT_EQ(fresh.spool_files(), std::vector<std::string>{kSpoolName}) << c.what;
    EXPECT_EQ(fresh.log(), c.log) << c.what;
    fresh.expect_clean();
  }
}

}  // namespace
}  // namespace tavrel
