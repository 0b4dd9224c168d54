/*
 * Runs the functions that stop the print service, wait for its state or its pipe, and build its
 * program path and command line, against an in-memory platform. A test arranges `world`, calls
 * through `platform`, then checks the result and `trail`, the record of calls in the order they
 * came. Time is that of world.clock and moves on with the sleeps, so the 20-second waits can be
 * counted exactly. Opening handles also lands in the trail, so tests that count calls clear it or
 * pick out lines with trail_of.
 */
#include "printer_setup/control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "setup_world.h"

namespace tavrel {
namespace {

using memory::ServicesOp;
using testing::ElementsAre;

class Control : public testing::Test, public testing_support::SetupWorld {
 protected:
  // The print service opened on install's kind of connection.
  struct Opened {
    // Declared before the service because members are destroyed in reverse order: the service
    // handle closes first, then the manager it was opened from.
    std::unique_ptr<OpenedServiceManager> manager;
    std::unique_ptr<Service> service;
  };
  // Returns null members on failure, since a helper with a return value can't use ASSERT. Callers
  // must therefore check opened.service before dereferencing it.
  Opened open() {
    Opened opened;
    auto manager = open_scm(platform, kScManagerAllAccess);
    EXPECT_TRUE(manager);
    if (!manager) return opened;
    opened.manager = std::move(*manager);
    opened.service = open_print_service(*opened.manager, kServiceAllAccess);
    return opened;
  }
};

// An absent service counts as stopped. The whole trail is compared, so a status query would fail
// this too, and the manager must be closed although no service was opened.
TEST_F(Control, StoppingAnAbsentServiceSendsNoControl) {
  EXPECT_TRUE(stop_print_service(platform));
  EXPECT_THAT(trail, ElementsAre(concat("scm open manager ", kScManagerAllAccess),
                                 concat("scm open TavrelPrint ", kServiceAllAccess, " failed"),
                                 "scm close manager"));
}

TEST_F(Control, StoppingAStoppedServiceSendsNoControl) {
  register_print_service(kServiceStopped);
  EXPECT_TRUE(stop_print_service(platform));
  EXPECT_TRUE(trail_of("scm stop").empty());
  EXPECT_EQ(world.services.open_handles(), 0);
}

// The stop is sent once and then only watched. The service handle has to close before the
// manager's.
TEST_F(Control, StoppingARunningServiceSendsOneControlAndWaitsForStopped) {
  memory::MemoryService& service = register_print_service(kServiceRunning);
  EXPECT_TRUE(stop_print_service(platform));
  EXPECT_THAT(trail_of("scm stop"), ElementsAre("scm stop TavrelPrint"));
  EXPECT_EQ(service.state, kServiceStopped);
  EXPECT_THAT(trail_of("scm close"), ElementsAre("scm close TavrelPrint", "scm close manager"));
}

// An unknown state isn't taken for a stopped one: with the query failing, the control is sent
// anyway and the stop can still succeed.
TEST_F(Control, AStatusQueryFailingStillSendsTheStopControl) {
  register_print_service(kServiceRunning);
  world.services.faults.arm(ServicesOp::kQueryStatus, 6);
  EXPECT_TRUE(stop_print_service(platform));
  EXPECT_THAT(trail_of("scm stop"), ElementsAre("scm stop TavrelPrint"));
}

TEST_F(Control, AServiceThatDoesNotStopFailsAfterTwentySecondsWithOneControl) {
  memory::MemoryService& service = register_print_service(kServiceRunning);
  // The service takes the control but stays running. The stop must then give up with its own text,
  // without sending the control again at each look, and still close both handles on that failing
  // path.
  service.obeys_stop = false;
  const auto stopped = stop_print_service(platform);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "the Tavrel Print Service didn't stop");
  EXPECT_THAT(trail_of("scm stop"), ElementsAre("scm stop TavrelPrint"));
  EXPECT_EQ(world.services.open_handles(), 0);
}

TEST_F(Control, StoppingWithoutTheManagerGivesItsText) {
  world.services.faults.arm(ServicesOp::kOpenManager, 5);
  const auto stopped = stop_print_service(platform);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "the Service Control Manager: injected failure (os error 5)");
}

TEST_F(Control, WaitingQueriesAtOnceThenEvery200msAndNeverAfterTwentySeconds) {
  memory::MemoryService& service = register_print_service(kServiceStopped);
  Opened opened = open();
  ASSERT_TRUE(opened.service);
  // Drops what registering and opening recorded, so the trail starts with the wait itself.
  world.services.clear_events();
  trail.clear();
  const uint64_t start = world.clock.steady_ms();
  EXPECT_FALSE(wait_service_state(platform, *opened.service, kServiceRunning));
  // Queries at 0, 200, ..., 19800 ms: 100 of them, 99 sleeps between and one
  // after the last, then the time is over.
  EXPECT_EQ(trail_of("scm query").size(), 100u);
  EXPECT_EQ(world.clock.sleeps(), 100);
  EXPECT_EQ(world.clock.steady_ms() - start, 20000u);

  // Reached at once: one query and no sleep.
  service.state = kServiceRunning;
  trail.clear();
  // The sleep count runs on from the first wait, so it is compared with this value and not with 0.
  const int sleeps = world.clock.sleeps();
  EXPECT_TRUE(wait_service_state(platform, *opened.service, kServiceRunning));
  EXPECT_EQ(trail_of("scm query").size(), 1u);
  EXPECT_EQ(world.clock.sleeps(), sleeps);
}

TEST_F(Control, WaitingGoesByTheSteadyClockNotTheSystemTime) {
  register_print_service(kServiceStopped);
  Opened opened = open();
  ASSERT_TRUE(opened.service);
  // The system time jumps a day ahead at every sleep: the wait still runs
  // its 20 s.
  world.clock.on_sleep = [this](uint32_t) { world.clock.jump_ms(86'400'000); };
  EXPECT_FALSE(wait_service_state(platform, *opened.service, kServiceRunning));
  // 86,400,000 ms is one day, so a wait measured by the system time would be over after the first
  // sleep. 100 sleeps of 200 ms show it ran its full length.
  EXPECT_EQ(world.clock.sleeps(), 100);
}

TEST_F(Control, AStateReachedWhileWaitingEndsTheWait) {
  memory::MemoryService& service = register_print_service(kServiceStopped);
  Opened opened = open();
  ASSERT_TRUE(opened.service);
  world.clock.on_sleep = [&](uint32_t) {
    // The count already includes the sleep in progress. Looks at 0, 200 and 400 ms see the service
    // stopped, the third sleep changes the state, and the look at 600 ms ends the wait.
    if (world.clock.sleeps() == 3) service.state = kServiceRunning;
  };
  EXPECT_TRUE(wait_service_state(platform, *opened.service, kServiceRunning));
  EXPECT_EQ(world.clock.sleeps(), 3);
}

TEST_F(Control, TheServiceOwnsThePipeOnlyWhenRunningWithItsOwnProcessServingIt) {
  // Each refused row breaks one condition. With process id 0 the two ids are equal and still don't
  // count, so comparing them isn't enough; with start pending the ids match but the state is
  // wrong.
  struct Case {
    const char* name;
    uint32_t state;
    uint32_t pid;
    std::optional<uint32_t> server;  // the pipe's server, none: no pipe
    bool query_fails;
    bool want;
  } cases[] = {
      {"running and serving", kServiceRunning, 50, 50, false, true},
      {"another process serves", kServiceRunning, 50, 51, false, false},
      {"no pipe", kServiceRunning, 50, std::nullopt, false, false},
      {"process id 0", kServiceRunning, 0, 0, false, false},
      {"start pending", kServiceStartPending, 50, 50, false, false},
      {"query fails", kServiceRunning, 50, 50, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each row keeps pipes and armed faults of one row out of the next. The
    // fixture's own world isn't used here.
    SetupWorld fresh;
    memory::MemoryService& service = fresh.register_print_service(kServiceStopped);
    // State and id are written straight into the fake, so a row can hold pairs such as running
    // with process id 0.
    service.state = c.state;
    service.pid = c.pid;
    if (c.server) fresh.world.pipes.serve(kPipePath, *c.server);
    auto manager = open_scm(fresh.platform, kScManagerAllAccess);
    ASSERT_TRUE(manager);
    auto opened = open_print_service(**manager, kServiceQueryStatus);
    ASSERT_TRUE(opened);
    if (c.query_fails) fresh.world.services.faults.arm(ServicesOp::kQueryStatus, 5);
    EXPECT_EQ(service_owns_pipe(fresh.platform, *opened), c.want);
  }
}

// The four blocks share one world and build on each other: the pipe starts without a server,
// process 900 takes it in the second block and still holds it when the third and fourth begin.
TEST_F(Control, ThePipeWaitEndsWithOneOfItsTwoTexts) {
  memory::MemoryService& service = register_print_service(kServiceRunning);
  world.pipes.stop_serving(kPipePath);
  Opened opened = open();
  ASSERT_TRUE(opened.service);
  {
    SCOPED_TRACE("nobody holds it");
    const auto waited = wait_for_service_pipe(platform, *opened.service);
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error(),
              "The Tavrel printer wasn't added: the Tavrel Print Service didn't open its pipe"
              "                      (see %ProgramData%\\Tavrel\\Spool\\printer.log, or Windows' "
              "Application event log).");
  }
  {
    SCOPED_TRACE("another program holds it");
    world.pipes.serve(kPipePath, 900);
    world.processes.add_process(900, "C:\\evil.exe");
    const auto waited = wait_for_service_pipe(platform, *opened.service);
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error(),
              "The Tavrel printer wasn't added: another program holds its pipe, \\\\.\\pipe\\Tavrel"
              "                                 (process 900, C:\\evil.exe), so printouts would go "
              "to that program. End it (or restart the computer),                                 "
              "then run Tavrel's installer again.");
  }
  {
    SCOPED_TRACE("the holder went before it could be named");
    // The wait has seen a holder, so it ends with the held-pipe text. Only the probe meant to name
    // that holder fails, and the text falls back to words for an unknown program.
    world.pipes.faults.arm_after(memory::PipesOp::kProbeServerPid, 101,
                                 2);  // the holder's own probe finds nobody
    const auto waited = wait_for_service_pipe(platform, *opened.service);
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error(), pipe_held_text("which program couldn't be told"));
  }
  {
    SCOPED_TRACE("the service opens it while waited for");
    const int sleeps = world.clock.sleeps();
    world.clock.on_sleep = [&](uint32_t) {
      // The pipe passes from process 900 to the service during the first sleep. A foreign holder
      // seen at the first look must therefore not end the wait early; the second look succeeds
      // after one sleep.
      if (world.clock.sleeps() == sleeps + 1) world.pipes.serve(kPipePath, service.pid);
    };
    EXPECT_TRUE(wait_for_service_pipe(platform, *opened.service));
    EXPECT_EQ(world.clock.sleeps() - sleeps, 1);
  }
}

// The pipe is served all along, but a busy pipe doesn't tell its server. The wait can't tell this
// from no pipe at all, so it gives the not-opened text and not the one about another program.
TEST_F(Control, WhileTheServiceIsBusyEveryProbeFailsAndThePipeSeemsNeverOpened) {
  register_print_service(kServiceRunning);
  world.pipes.serve(kPipePath, testing_support::kRunningPid, /*busy=*/true);
  Opened opened = open();
  ASSERT_TRUE(opened.service);
  const auto waited = wait_for_service_pipe(platform, *opened.service);
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error(), pipe_not_opened_text());
}

TEST_F(Control, TheServiceProgramIsBesideTheGivenPath) {
  // What follows the last backslash, slash or drive colon is replaced, whatever its name. A final
  // ".." is kept as a folder, "C:setup.exe" stays relative to its drive, and a path without a
  // folder gives the bare program name.
  const struct {
    const char* path;
    const char* want;
  } cases[] = {
      {"C:\\Program Files\\Tavrel\\tavrel-printer-setup.exe",
       "C:\\Program Files\\Tavrel\\tavrel-print-service.exe"},
      {"C:\\T\\renamed.exe", "C:\\T\\tavrel-print-service.exe"},
      {"C:/T/setup.exe", "C:/T/tavrel-print-service.exe"},
      {"C:\\T\\", "C:\\T\\tavrel-print-service.exe"},
      {"C:\\T\\..", "C:\\T\\..\\tavrel-print-service.exe"},
      {"C:\\setup.exe", "C:\\tavrel-print-service.exe"},
      {"setup.exe", "tavrel-print-service.exe"},
      {"C:setup.exe", "C:tavrel-print-service.exe"},
      {"", "tavrel-print-service.exe"},
      {"\\\\server\\share\\s.exe", "\\\\server\\share\\tavrel-print-service.exe"},
  };
  for (const auto& c : cases) EXPECT_EQ(service_exe_path(c.path), c.want) << c.path;
}

// The quotes keep the space in "Program Files" from ending the program's name when Windows reads
// the command line. No arguments follow.
TEST_F(Control, TheCommandLineIsTheQuotedPathAlone) {
  EXPECT_EQ(service_command_line("C:\\Program Files\\T\\tavrel-print-service.exe"),
            "\"C:\\Program Files\\T\\tavrel-print-service.exe\"");
}

}  // namespace
}  // namespace tavrel
