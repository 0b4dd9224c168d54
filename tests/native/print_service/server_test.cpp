// The service body on the in-memory platform: the pipe retry with the printer
// held, the printer restore, the accept loop and the stop steps.
#include "print_service/server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "platform/memory/world.h"
#include "print_service/entry.h"
#include "print_service/flags.h"
#include "print_service/printer.h"
#include "shared/acl.h"
#include "shared/holder.h"
#include "shared/log.h"
#include "tests/support/log.h"
#include "tests/support/state.h"

namespace tavrel {
namespace {

using testing_support::reset_process_state;

constexpr const char* kLog = "C:\\ProgramData\\Tavrel\\Spool\\printer.log";
const std::string kPipe = kPipePath;

// The body runs on the test's own thread, so the stop has to come from inside the call. A connect
// with nothing queued calls stop(), the stop handler knocks on the pipe to wake the accept, and
// the knock hook queues an empty connection that lets the accept return and the body see the flag.
// Tests swap single hooks or parts of `work` before run() to move the stop to another moment.
class ServiceBody : public testing::Test {
 protected:
  ServiceBody() {
    reset_process_state();
    world.environment.set("ProgramData", "C:\\ProgramData");
    world.files.add_folder("C:\\ProgramData");
    work.serve = [this](Platform&, PipeServer& pipe) {
      ++served;
      // `served` counts connections handed over, not bytes. A failed read ends the loop as a read
      // of 0 bytes does.
      char buffer[4096];
      while (auto n = pipe.read(buffer, sizeof buffer)) {
        if (*n == 0) break;
      }
    };
    work.prune_once = [this](Platform&) {
      // Shows how far the run had got: 1 means that only the start line was in the log when the
      // prune ran.
      prunes.push_back(lines().size());
      printer_at_prunes.push_back(world.spooler.events());
    };
    // The prune thread outlives the test: it only touches what it owns.
    work.prune_loop = [started = prune_thread_started](Platform&) { started->store(true); };
    // A connect with nothing queued stands for a client that never comes:
    // the test ends it with a stop.
    world.pipes.on_empty_connect = [this] { stop(); };
    // The first wake-up reaches the waiting accept; later ones find it busy.
    world.pipes.on_knock = [this](const std::string& path) {
      // Without this check a repeated knock would queue a second empty connection.
      if (woken_) return;
      woken_ = true;
      world.pipes.queue(path, {});
    };
  }
  // A run normally ends with the stop flag set, so it is cleared again for whatever runs next in
  // the same process.
  ~ServiceBody() override { reset_process_state(); }

  // Goes through the real control handler, so the knock and its retries happen as well. The hooks
  // call it while run() is still on the stack.
  void stop() { EXPECT_EQ(service_control_handler(platform, kServiceControlStop), 0u); }
  // Comes back only after a stop or an exception, so the checks after it see the finished state.
  void run() { run_print_service(platform, /*by_hand=*/false, work); }

  // The log's texts without their stamps.
  std::vector<std::string> lines() const {
    // A log that was never written gives an empty list, so front(), back() and indexing need a
    // line that is sure to be there.
    return testing_support::log_texts(world.files.content(kLog).value_or(""));
  }

  // A holder of the pipe that leaves after `sleeps` sleeps of the retry.
  void hold_pipe_elsewhere(int leave_after_sleeps) {
    world.pipes.serve(kPipe, 77);
    world.processes.add_process(77, "C:\\Evil\\holder.exe");
    world.clock.on_sleep = [this, leave_after_sleeps](uint32_t) {
      // Compares with one exact count, so the pipe is let go once. Ten sleeps lie between two
      // attempts: 10 lets the second attempt succeed, 20 the third.
      if (world.clock.sleeps() == leave_after_sleeps) world.pipes.stop_serving(kPipe);
    };
  }

  // Must stay declared before `platform`, which is built from it.
  memory::World world;
  Platform platform = world.platform();
  ServiceWork work;
  int served = 0;
  std::vector<size_t> prunes;  // the number of log lines at each prune
  // The printer calls made before each prune (a good restore logs nothing).
  std::vector<std::vector<std::string>> printer_at_prunes;
  std::shared_ptr<std::atomic<bool>> prune_thread_started = std::make_shared<std::atomic<bool>>();
  // Has to go back to false before a second run() in the same test, or no knock of that run would
  // queue a connection.
  bool woken_ = false;
};

// The pause comes before the port change, so a port that can't be set still leaves the printer
// paused. The port call is left out when the port is on FILE: already.
const std::vector<std::string> kHoldEvents = {"open Tavrel 4", "pause Tavrel",
                                              "port Tavrel FILE:", "close Tavrel"};
// With the port on the pipe already there is nothing to set, only the resume.
const std::vector<std::string> kRestoreOnPipe = {"open Tavrel 4", "resume Tavrel", "close Tavrel"};

TEST_F(ServiceBody, HoldsThePipeAtOnceAndStopsInOrder) {
  std::vector<std::string> state_at_pause;
  world.spooler.on_event = [&](const std::string& event) {
    // The restore makes no pause call, so this records once, in the hold done by the stop steps.
    if (event != "pause Tavrel") return;
    // Reads as the listening flag, the number of open pipe servers and the last log line at that
    // moment.
    state_at_pause.push_back(
        concat(int{pipe_listening.load()}, " ", world.pipes.open_servers(), " ", lines().back()));
  };
  run();
  EXPECT_EQ(lines(), (std::vector<std::string>{"print service started", "print service stopped"}));
  EXPECT_EQ(world.pipes.last_sddl, std::optional<std::string>(kPipeSddl));
  EXPECT_EQ(world.pipes.creates(), 1);
  EXPECT_EQ(prunes, std::vector<size_t>{1});
  // Three restore calls at the start and four hold calls at the stop: seven, with nothing between
  // them.
  std::vector<std::string> want = kRestoreOnPipe;
  want.insert(want.end(), kHoldEvents.begin(), kHoldEvents.end());
  EXPECT_EQ(world.spooler.events(), want);
  // The printer was held while the pipe was still up and before the last line.
  EXPECT_EQ(state_at_pause, std::vector<std::string>{"1 1 print service started"});
  EXPECT_FALSE(pipe_listening.load());
  EXPECT_EQ(world.pipes.open_servers(), 0);
  EXPECT_EQ(world.spooler.open_printers(), 0);
  EXPECT_EQ(served, 0);  // the wake-up's connection is not handled
  EXPECT_TRUE(world.eventlog.events().empty());
}

TEST_F(ServiceBody, ByHandSaysSoInTheStartLine) {
  run_print_service(platform, /*by_hand=*/true, work);
  EXPECT_EQ(lines().front(), "print service started by hand");
}

TEST_F(ServiceBody, RetriesThePipeWithThePrinterHeldAndReportsTheFirstFailureOnce) {
  hold_pipe_elsewhere(/*leave_after_sleeps=*/20);  // two failed attempts
  std::vector<std::string> printer_after_first_attempt;
  int retry_sleeps = 0;
  // Replaces the hook that hold_pipe_elsewhere has just set, so the pipe has to be let go here
  // too. Only the 200 ms sleeps are counted, which keeps the stop's own sleeps out of the 20.
  world.clock.on_sleep = [&](uint32_t ms) {
    if (ms != 200) return;  // the stop wake-up's own retries
    if (++retry_sleeps == 1) {
      // The first retry sleep comes right after the first failed attempt, so this shows the
      // printer already held before the wait. Reading the printer's fields directly adds no
      // spooler event.
      printer_after_first_attempt = {world.spooler.product_printer().port,
                                     world.spooler.product_printer().paused ? "paused" : "running"};
    }
    if (retry_sleeps == 20) world.pipes.stop_serving(kPipe);
  };
  run();
  const std::string report =
      "another program already holds \\\\.\\pipe\\Tavrel (process 77, C:\\Evil\\holder.exe), so "
      "the Tavrel printer is paused and set to print to a file until the print service can take "
      "the pipe back: find and end that program, or restart the computer";
  EXPECT_EQ(lines(), (std::vector<std::string>{"print service started", report,
                                               "the print service now holds \\\\.\\pipe\\Tavrel",
                                               "print service stopped"}));
  // Two attempts failed, yet the event log has one entry; the "now holds" line goes to the log
  // file alone.
  EXPECT_EQ(world.eventlog.texts(), std::vector<std::string>{report});
  EXPECT_EQ(printer_after_first_attempt, (std::vector<std::string>{"FILE:", "paused"}));
  // Attempt 1 at once, attempt 2 after 10 sleeps, attempt 3 after 20, when the pipe is free.
  EXPECT_EQ(world.pipes.creates(), 3);
  EXPECT_EQ(retry_sleeps, 20);
  // Held on each failed attempt; the second finds the port on FILE: already.
  const std::vector<std::string> want = {
      "open Tavrel 4", "pause Tavrel",      "port Tavrel FILE:",
      "close Tavrel",  "open Tavrel 4",     "pause Tavrel",
      "close Tavrel",  "open Tavrel 4",     "port Tavrel \\\\.\\pipe\\Tavrel",
      "resume Tavrel", "close Tavrel",      "open Tavrel 4",
      "pause Tavrel",  "port Tavrel FILE:", "close Tavrel"};
  // Fifteen calls: 4 for the first hold, 3 for the second, 4 for the restore once the pipe is made
  // and 4 for the hold at the stop.
  EXPECT_EQ(world.spooler.events(), want);
  EXPECT_EQ(world.spooler.product_printer().port, "FILE:");  // held again by the stop steps
}

TEST_F(ServiceBody, WordsTheFirstFailureByItsCode) {
  // The cases make the pipe fail by an injected code. In the busy case no process serves the pipe,
  // so the report has no holder to name.
  struct {
    const char* name;
    std::function<void(memory::World&)> arrange;
    std::string want;
  } cases[] = {
      {"busy holder",
       [](memory::World& w) { w.pipes.faults.arm(memory::PipesOp::kCreateServer, kErrorPipeBusy); },
       "another program already holds \\\\.\\pipe\\Tavrel (which program couldn't be told), so "
       "the Tavrel printer is paused and set to print to a file until the print service can "
       "take the pipe back: find and end that program, or restart the computer"},
      {"other code",
       [](memory::World& w) { w.pipes.faults.arm(memory::PipesOp::kCreateServer, 1450); },
       "the pipe couldn't be made (injected failure (os error 1450)), so the Tavrel printer is "
       "paused and set to print to a file until it can"},
      {"later failures differ and stay silent",
       [](memory::World& w) {
         w.pipes.faults.arm(memory::PipesOp::kCreateServer, 1450, 1);
         w.clock.on_sleep = [&w](uint32_t) {
           // The tenth sleep is the last before the second attempt, so that attempt fails with a
           // different code from the first. The expected text still names 1450 alone.
           if (w.clock.sleeps() == 10)
             w.pipes.faults.arm(memory::PipesOp::kCreateServer, kErrorAccessDenied);
         };
       },
       "the pipe couldn't be made (injected failure (os error 1450)), so the Tavrel printer is "
       "paused and set to print to a file until it can"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Hides the fixture's world, so a case starts with an empty log and event log. The callbacks
    // in `work` still look at the fixture's world, so `prunes` says nothing about these runs.
    memory::World world;
    Platform p = world.platform();
    // The case before ended with a stop, and its flag would otherwise still be set.
    reset_process_state();
    world.environment.set("ProgramData", "C:\\ProgramData");
    world.files.add_folder("C:\\ProgramData");
    world.pipes.on_empty_connect = [&] { service_control_handler(p, kServiceControlStop); };
    world.pipes.on_knock = [&](const std::string& path) { world.pipes.queue(path, {}); };
    c.arrange(world);
    run_print_service(p, false, work);
    EXPECT_EQ(world.eventlog.texts(), std::vector<std::string>{c.want});
    const std::string log = world.files.content(kLog).value_or("");
    EXPECT_NE(log.find(c.want), std::string::npos);
    // The first and the last place where the text is found are the same, so it is there once.
    EXPECT_EQ(log.find(c.want), log.rfind(c.want));  // reported once
    EXPECT_NE(log.find("the print service now holds \\\\.\\pipe\\Tavrel"), std::string::npos);
  }
}

// Only a port that equals FILE:, whatever the case of its letters, is set back to the pipe.
// Another port, even "FILE: " with a space at the end, is kept, and the printer is resumed all the
// same.
TEST_F(ServiceBody, RestoresThePortByWhatItFindsAtStart) {
  struct {
    std::string port;
    std::vector<std::string> restore;
    bool unreadable = false;  // the port can't be read: resumed all the same
  } cases[] = {
      {"FILE:", {"open Tavrel 4", "resume Tavrel", "close Tavrel"}, true},
      {"FILE:",
       {"open Tavrel 4", "port Tavrel \\\\.\\pipe\\Tavrel", "resume Tavrel", "close Tavrel"}},
      {"file:",
       {"open Tavrel 4", "port Tavrel \\\\.\\pipe\\Tavrel", "resume Tavrel", "close Tavrel"}},
      {"FiLe:",
       {"open Tavrel 4", "port Tavrel \\\\.\\pipe\\Tavrel", "resume Tavrel", "close Tavrel"}},
      {"\\\\.\\pipe\\Tavrel", {"open Tavrel 4", "resume Tavrel", "close Tavrel"}},
      {"LPT1:", {"open Tavrel 4", "resume Tavrel", "close Tavrel"}},
      {"FILE: ", {"open Tavrel 4", "resume Tavrel", "close Tavrel"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    world.spooler.product_printer().port = c.port;
    world.spooler.product_printer().paused = true;
    world.spooler.clear_events();
    // The cases share one world, so the fault armed for the unreadable port must not carry over to
    // the next case.
    world.spooler.faults.clear(memory::SpoolerOp::kPortName);
    if (c.unreadable) world.spooler.faults.arm(memory::SpoolerOp::kPortName, 1);
    world.spooler.on_event = [&](const std::string& event) {
      // The close that brings the count to the restore's length is the restore's last call. The
      // hold's close comes later with a higher count (3 + 4 = 7 for a port on the pipe), so stop()
      // is called once.
      if (event == "close Tavrel" && world.spooler.events().size() == c.restore.size()) {
        // the restore is done before any connection is waited for
        EXPECT_FALSE(world.spooler.product_printer().paused);
        stop();
      }
    };
    // Lets this case's first knock queue a connection again; the flags reset next still carry the
    // last case's stop.
    woken_ = false;
    reset_process_state();
    run();
    std::vector<std::string> got = world.spooler.events();
    // Cuts off the hold calls of the stop steps. Had the restore made too few calls, the empty
    // strings added here would make the comparison fail.
    got.resize(c.restore.size());
    EXPECT_EQ(got, c.restore);
  }
}

// The restore sets the port before it resumes, so when the port can't be set the resume is never
// reached. The service logs the failure and still goes on to wait for clients.
TEST_F(ServiceBody, APortThatCantBeSetBackLeavesThePrinterPaused) {
  world.spooler.product_printer().port = "FILE:";
  world.spooler.product_printer().paused = true;
  world.spooler.faults.arm(memory::SpoolerOp::kSetPort, kErrorAccessDenied);
  world.pipes.on_empty_connect = [this] {
    // Checked while waiting for the first client, before the stop holds it.
    EXPECT_TRUE(world.spooler.product_printer().paused);
    EXPECT_EQ(world.spooler.product_printer().port, "FILE:");
    stop();
  };
  run();
  EXPECT_EQ(lines()[1],
            "the Tavrel printer couldn't be set back to \\\\.\\pipe\\Tavrel: injected failure (os "
            "error 5)");
  EXPECT_EQ(
      std::count(world.spooler.events().begin(), world.spooler.events().end(), "resume Tavrel"), 0);
}

TEST_F(ServiceBody, HoldLogsAPortThatCantBeSetToFile) {
  // Hold compares the port with the pipe's name without regard to case, so it tries to change this
  // one and meets the fault.
  world.spooler.product_printer().port = "\\\\.\\PIPE\\tavrel";  // the pipe, in another case
  world.spooler.faults.arm_after(memory::SpoolerOp::kSetPort, 0, kErrorAccessDenied);
  hold_printer(platform);
  EXPECT_EQ(lines(), std::vector<std::string>{
                         "the Tavrel printer couldn't be set to print to a file: injected failure "
                         "(os error 5)"});
  // The pause was made before the port call that failed.
  EXPECT_TRUE(world.spooler.product_printer().paused);
}

// An unreadable port is left as it is: no port call and no log line, but the printer is still
// paused.
TEST_F(ServiceBody, HoldOnlyPausesWhenThePortCantBeRead) {
  world.spooler.faults.arm(memory::SpoolerOp::kPortName, 1);
  hold_printer(platform);
  EXPECT_EQ(world.spooler.events(),
            (std::vector<std::string>{"open Tavrel 4", "pause Tavrel", "close Tavrel"}));
  EXPECT_TRUE(lines().empty());
}

TEST_F(ServiceBody, NoPrinterMeansNoPrinterMessages) {
  world.spooler.printers.clear();
  hold_pipe_elsewhere(/*leave_after_sleeps=*/10);
  run();
  EXPECT_EQ(lines().size(), 4u);  // started, the pipe report, now holds, stopped
  // Without this the loop below would pass on an empty list.
  ASSERT_FALSE(world.spooler.events().empty());
  for (const std::string& event : world.spooler.events()) EXPECT_EQ(event, "open Tavrel 4 failed");
}

TEST_F(ServiceBody, StopDuringTheRetryWaitEndsWithinOneStep) {
  world.pipes.serve(kPipe, 77);
  world.clock.on_sleep = [this](uint32_t) {
    if (world.clock.sleeps() == 13) stop();  // the third sleep of the second wait
  };
  run();
  // The flag is looked at after a sleep, so the seven sleeps left in this wait are dropped.
  EXPECT_EQ(world.clock.sleeps(), 13);
  EXPECT_EQ(world.pipes.creates(), 2);
  EXPECT_EQ(lines().back(), "print service stopped");
  // Start line, pipe report and stop line; there is no "now holds" line because the pipe was never
  // made.
  EXPECT_EQ(lines().size(), 3u);
  EXPECT_EQ(world.pipes.knocks(), 0);  // no pipe of ours to wake
  // The prune comes after the pipe is held, a point this run doesn't reach.
  EXPECT_TRUE(prunes.empty());
  EXPECT_FALSE(pipe_listening.load());
  EXPECT_EQ(world.spooler.product_printer().port, "FILE:");
  EXPECT_TRUE(world.spooler.product_printer().paused);
}

// A stop in the last sleep of a wait doesn't prevent the attempt that follows. When that attempt
// succeeds, the restore and the prune run as usual, and the stop takes effect before a client is
// served.
TEST_F(ServiceBody, StopInTheTenthSleepGetsOneMoreAttempt) {
  world.pipes.serve(kPipe, 77);
  world.clock.on_sleep = [this](uint32_t) {
    if (world.clock.sleeps() != 10) return;
    stop();
    world.pipes.stop_serving(kPipe);  // the next attempt works
  };
  run();
  EXPECT_EQ(world.pipes.creates(), 2);
  // The report is compared with itself: this fixes the number and order of the lines and leaves
  // its wording to other tests.
  EXPECT_EQ(lines(), (std::vector<std::string>{"print service started", lines()[1],
                                               "the print service now holds \\\\.\\pipe\\Tavrel",
                                               "print service stopped"}));
  EXPECT_EQ(prunes.size(), 1u);
  EXPECT_EQ(world.spooler.product_printer().port,
            "FILE:");  // restored, then held by the stop steps
  EXPECT_TRUE(world.spooler.product_printer().paused);
  EXPECT_EQ(served, 0);
}

TEST_F(ServiceBody, StopDuringAJobEndsAfterThatJob) {
  // The stop arrives while the first client connects, before `serve` is called, so neither queued
  // client is handled.
  world.pipes.queue(kPipe,
                    {.client_pid = 10, .reads = {{1000, 'a'}}, .on_connect = [this] { stop(); }});
  world.pipes.queue(kPipe, {.client_pid = 11, .reads = {{10, 'b'}}});
  world.pipes.on_knock = nullptr;  // the one instance is busy: wake-ups find nobody
  run();
  EXPECT_EQ(served, 0);  // the flag is seen before the connection is handled
  // One knock and then every retry, since none of them finds a waiting instance.
  EXPECT_EQ(world.pipes.knocks(), 1 + kWakeUpRetries);
  EXPECT_EQ(lines().back(), "print service stopped");
}

TEST_F(ServiceBody, StopWhileServingIsSeenBeforeTheNextWait) {
  // The stop comes from inside the first job. That job runs to its end, and the second queued
  // client is not taken.
  work.serve = [this](Platform&, PipeServer&) {
    ++served;
    if (served == 1) stop();  // a stop while the printout is being received
  };
  // With no hook a knock queues nothing, so it is the flag alone that ends the loop.
  world.pipes.on_knock = nullptr;
  world.pipes.queue(kPipe, {.client_pid = 10});
  world.pipes.queue(kPipe, {.client_pid = 11});
  run();
  EXPECT_EQ(served, 1);
  EXPECT_EQ(lines().back(), "print service stopped");
  EXPECT_FALSE(pipe_listening.load());
}

TEST_F(ServiceBody, StopBetweenDisconnectAndTheNextWaitIsRetried) {
  world.pipes.queue(kPipe, {.client_pid = 10});
  int knocks = 0;
  // The first wake-up falls where no instance listens; the retry reaches the wait.
  world.pipes.on_knock = [&](const std::string& path) {
    // The client is served, the next connect finds nothing and sends the stop, knock 1 is lost,
    // and knock 2 queues the empty connection that frees the accept.
    if (++knocks == 2) world.pipes.queue(path, {});
  };
  run();
  EXPECT_EQ(served, 1);
  EXPECT_GE(world.pipes.knocks(), 2);
  EXPECT_LE(world.pipes.knocks(), 1 + kWakeUpRetries);
  EXPECT_EQ(lines().back(), "print service stopped");
}

TEST_F(ServiceBody, ServesEarlyClientsAndShrugsOffBrokenConnections) {
  world.pipes.queue(kPipe, {.client_pid = 10, .connect_error = kErrorPipeConnected});
  // Fifty failed connects in a row neither end the accept loop nor write a line to the log.
  for (int i = 0; i < 50; ++i) world.pipes.queue(kPipe, {.connect_error = kErrorBrokenPipe});
  world.pipes.queue(kPipe, {.client_pid = 11, .reads = {{5, 'z'}}});
  run();
  EXPECT_EQ(served, 2);  // 535 is a connection; the other codes are not
  EXPECT_EQ(lines(), (std::vector<std::string>{"print service started", "print service stopped"}));
}

TEST_F(ServiceBody, APruneThreadThatCantStartEndsTheProcess) {
  // This is the exception std::thread itself throws when the system can't start a thread.
  work.start_detached = [](std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  // The failure leaves the body uncaught (on the service's thread that ends
  // the process) and nothing goes on after it: no restore, no prune, no accept.
  world.spooler.product_printer().port = "FILE:";
  world.spooler.product_printer().paused = true;
  world.spooler.clear_events();
  EXPECT_THROW(run(), std::system_error);
  EXPECT_TRUE(prunes.empty());
  EXPECT_EQ(served, 0);
  EXPECT_EQ(world.spooler.product_printer().port, "FILE:");
  // No printer call at all shows that the thread is started before the restore.
  EXPECT_TRUE(world.spooler.events().empty());
  EXPECT_EQ(lines(), std::vector<std::string>{"print service started"});
  // The exception skipped the stop steps, so the flag is lowered here.
  pipe_listening.store(false);
}

TEST_F(ServiceBody, StartsThePruneThreadAndPrunesOnceAfterTheRestore) {
  run();
  // The thread is detached and can't be joined, so the test polls for up to one second (500 times
  // 2 ms).
  for (int i = 0; i < 500 && !prune_thread_started->load(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(prune_thread_started->load());
  EXPECT_EQ(prunes, std::vector<size_t>{1});
  // The whole restore, its close included, was done before the prune.
  EXPECT_EQ(printer_at_prunes, std::vector<std::vector<std::string>>{kRestoreOnPipe});
}

TEST_F(ServiceBody, WarnsAboutWhoCanChangeTheProgramsFolders) {
  const std::string bin = "C:\\Apps\\Tavrel\\bin";
  const std::string program = bin + "\\tavrel-print-service.exe";
  world.files.add_folder("C:\\Apps");
  world.files.add_folder("C:\\Apps\\Tavrel");
  world.files.add_folder(bin);
  world.files.add_file(program);
  world.files.add_file("C:\\Apps\\Tavrel\\Tavrel.exe");
  // Administrators own it, and only SYSTEM and Administrators have an entry.
  const std::string closed = "O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)";
  for (const std::string& path : {program, bin, std::string("C:\\Apps\\Tavrel"),
                                  std::string("C:\\Apps\\Tavrel\\Tavrel.exe")}) {
    world.security.set(path, closed);
  }
  // Overrides one of the four closed paths with an added entry for Users (BU), so the single
  // warning has to name `bin` and not the others.
  world.security.set(bin, "O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;OICI;0x1301bf;;;BU)");
  // The folders to check follow from the path of the running program, so it has to be set before
  // run().
  world.process.set_current(4242, program);
  run();
  ASSERT_EQ(lines().size(), 3u);
  EXPECT_EQ(lines()[1],
            concat("WARNING: ", bin, " can be changed by ", describe_trustee("BU"),
                   ". Whoever can change it can run a program with system rights. Run Tavrel's "
                   "installer again (it closes the folder to everyone but administrators), or "
                   "take away their right to write there."));
  EXPECT_TRUE(world.eventlog.events().empty());  // log file only
}

TEST_F(ServiceBody, AnInternalFailureInOneJobLeavesTheNextJobServed) {
  // Takes the real callbacks in place of the fixture's, so the printouts go through the real job
  // code into the spool folder.
  work = service_work();
  work.prune_loop = [](Platform&) {};  // the real one would outlive this world
  // Both connections below carry process id 500, the one registered here as the Spooler service.
  world.services.set_service("Spooler", 500);
  world.processes.add_process(500, "C:\\Windows\\System32\\spoolsv.exe");
  world.pipes.queue(kPipe, {.client_pid = 500, .reads = {{1000, 'a'}}});
  // A later millisecond: the first job's spool file stays where it is.
  world.pipes.queue(kPipe, {.client_pid = 500, .reads = {{2000, 'b'}}, .on_connect = [this] {
                              world.clock.advance_ms(1);
                            }});
  int lists = 0;
  world.spooler.on_list = [&] {
    // Only the first listing of jobs throws; the second job gets its list and finds no job of its
    // own there.
    if (++lists == 1) throw std::runtime_error("a fault inside the first job");
  };
  run();
  const std::vector<std::string> got = lines();
  // Compares the beginning only, because the rest of these lines varies.
  const auto count = [&](std::string_view start) {
    return std::count_if(got.begin(), got.end(),
                         [&](const std::string& line) { return line.starts_with(start); });
  };
  EXPECT_EQ(count("an internal error (panic) in one job was caught; going on"), 1);
  // The second printout (nobody's job) is held whole.
  EXPECT_EQ(count("a printout of 2000 bytes was held: "), 1) << testing::PrintToString(got);
  EXPECT_EQ(got.back(), "print service stopped");
  auto entries = world.files.list("C:\\ProgramData\\Tavrel\\Spool");
  ASSERT_TRUE(entries);
  // Just the second printout may be held: one file with its 2000 bytes unchanged.
  int held = 0;
  for (const DirEntry& entry : *entries) {
    if (entry.name.starts_with("held-")) {
      ++held;
      EXPECT_EQ(world.files.content("C:\\ProgramData\\Tavrel\\Spool\\" + entry.name),
                std::string(2000, 'b'));
    }
  }
  EXPECT_EQ(held, 1);
  // The exception in the first job must not leave its spool file open.
  EXPECT_EQ(world.files.open_files(), 0);
  EXPECT_EQ(world.pipes.open_servers(), 0);
}

// "[" and "{" (0x5B, 0x7B) and "@" and "`" (0x40, 0x60) lie 0x20 apart just as "A" and "a" do, and
// so do the last bytes of É and é. A fold that only flipped that bit would call them equal.
TEST(PortNames, CompareAsciiCaseInsensitively) {
  struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {"FILE:", "file:", true},
      {"FILE:", "FILE", false},
      {"\\\\.\\pipe\\Tavrel", "\\\\.\\PIPE\\TAVREL", true},
      {"FILE:", "FILE;", false},
      {"", "", true},
      {"\xC3\x89", "\xC3\xA9", false},  // É and é: only A-Z fold
      {"[", "{", false},
      {"@", "`", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equal_ignoring_ascii_case(c.a, c.b), c.same) << c.a << " " << c.b;
  }
}

}  // namespace
}  // namespace tavrel
