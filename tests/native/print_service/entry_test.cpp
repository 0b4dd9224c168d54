// The service front on the in-memory platform: the "--console" search, the
// dispatcher path with its three reports, and the control handler.
#include "print_service/entry.h"

#include <gtest/gtest.h>

#include "base/commandline.h"
#include "platform/memory/world.h"
#include "print_service/flags.h"
#include "shared/holder.h"
#include "shared/log.h"
#include "tests/support/state.h"

namespace tavrel {
namespace {

using testing_support::reset_process_state;

constexpr const char* kLog = "C:\\ProgramData\\Tavrel\\Spool\\printer.log";

TEST(ConsoleArgument, IsFoundOnlyAsTheExactWholeArgument) {
  struct {
    std::u16string line;
    bool console;
  } cases[] = {
      {u"svc.exe --console", true},
      {u"svc.exe a b --console", true},
      {u"svc.exe --console --other", true},
      {u"--console", true},                 // in the program name's place
      {u"\"--console\" x", true},           // the program name quoted
      {u"svc.exe \"--console\"", true},     // quotes are not part of the argument
      {u"svc.exe \xD800 --console", true},  // an invalid argument before it
      {u"svc.exe --Console", false},
      {u"svc.exe -console", false},
      {u"svc.exe --console=1", false},
      {u"svc.exe --consolex", false},
      {u"svc.exe \"--console \"", false},
      {u"svc.exe \"--con sole\"", false},
      {u"svc.exe --console\xD800", false},  // invalid UTF-16 never matches
      {u"svc.exe", false},
      {u"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(has_console_argument(split_command_line(c.line)), c.console)
        << std::string(c.line.begin(), c.line.end());
  }
}

class ServiceFront : public testing::Test {
 protected:
  ServiceFront() {
    reset_process_state();
    world.environment.set("ProgramData", "C:\\ProgramData");
    world.files.add_folder("C:\\ProgramData");
    work.serve = [](Platform&, PipeServer&) {};
    work.prune_once = [](Platform&) {};
    work.prune_loop = [](Platform&) {};
    // Stands for the service manager's STOP while the body waits for a client.
    world.pipes.on_empty_connect = [this] { world.dispatcher.send_control(kServiceControlStop); };
    world.pipes.on_knock = [this](const std::string& path) {
      if (knocked_++ == 0) world.pipes.queue(path, {});
    };
  }
  ~ServiceFront() override { reset_process_state(); }

  std::string log() const { return world.files.content(kLog).value_or(""); }

  memory::World world;
  Platform platform = world.platform();
  ServiceWork work;
  int knocked_ = 0;
};

using Reports = std::vector<ServiceReport>;

TEST_F(ServiceFront, RunsUnderTheDispatcherWithExactlyThreeReports) {
  world.process.line = u"\"C:\\Tavrel\\tavrel-print-service.exe\"";
  Reports at_first_connect;
  world.pipes.on_empty_connect = [&] {
    at_first_connect = world.dispatcher.reports();
    world.dispatcher.send_control(kServiceControlStop);
  };
  EXPECT_EQ(print_service_main(platform, work), 0);
  EXPECT_EQ(world.dispatcher.calls(),
            (std::vector<std::string>{"restrict_dll_search", "command_line", "run TavrelPrint",
                                      "register TavrelPrint", "program_path"}));
  EXPECT_EQ(at_first_connect, Reports{ServiceReport::kRunning});
  EXPECT_EQ(
      world.dispatcher.reports(),
      (Reports{ServiceReport::kRunning, ServiceReport::kStopPending, ServiceReport::kStopped}));
  EXPECT_NE(log().find("print service started\r\n"), std::string::npos);
  EXPECT_NE(log().find("print service stopped\r\n"), std::string::npos);
}

TEST_F(ServiceFront, ConsoleRunsTheBodyOnThisThreadWithoutTheDispatcher) {
  world.process.line = u"tavrel-print-service.exe --console";
  // A console run has no stop of its own; the test's stands in for the end.
  world.pipes.on_empty_connect = [this] { service_control_handler(platform, kServiceControlStop); };
  EXPECT_EQ(print_service_main(platform, work), 0);
  EXPECT_EQ(world.dispatcher.calls(),
            (std::vector<std::string>{"restrict_dll_search", "command_line", "program_path"}));
  EXPECT_NE(log().find("print service started by hand\r\n"), std::string::npos);
}

TEST_F(ServiceFront, StartedByHandWithoutConsoleGivesTheHintAndOne) {
  world.dispatcher.faults.arm(memory::DispatcherOp::kRun,
                              memory::MemoryDispatcher::kErrorNoServiceManager);
  testing::internal::CaptureStderr();
  EXPECT_EQ(print_service_main(platform, work), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "This is the Tavrel Print Service: Windows starts it. (--console runs it by hand.)\n");
  EXPECT_TRUE(world.dispatcher.reports().empty());
  EXPECT_EQ(log(), "");
}

TEST_F(ServiceFront, AFailedRegistrationReportsNothingAndRunsNothing) {
  world.dispatcher.faults.arm(memory::DispatcherOp::kRegisterHandler, 6);
  EXPECT_EQ(print_service_main(platform, work), 0);
  EXPECT_TRUE(world.dispatcher.reports().empty());
  EXPECT_EQ(world.pipes.creates(), 0);
  EXPECT_EQ(log(), "");
}

TEST_F(ServiceFront, RunningIsReportedEvenWhileThePipeCantBeMade) {
  world.pipes.serve(kPipePath, 77);
  world.clock.on_sleep = [this](uint32_t) {
    if (world.clock.sleeps() == 25) world.dispatcher.send_control(kServiceControlStop);
  };
  EXPECT_EQ(print_service_main(platform, work), 0);
  EXPECT_EQ(
      world.dispatcher.reports(),
      (Reports{ServiceReport::kRunning, ServiceReport::kStopPending, ServiceReport::kStopped}));
  EXPECT_EQ(world.pipes.knocks(), 0);   // no pipe of ours listens
  EXPECT_EQ(world.clock.sleeps(), 25);  // noticed at the next step
}

TEST_F(ServiceFront, ControlHandlerAnswersEachControl) {
  struct {
    uint32_t control;
    uint32_t result;
    bool stops;
  } cases[] = {
      {kServiceControlStop, 0, true},         {kServiceControlShutdown, 0, true},
      {kServiceControlInterrogate, 0, false}, {2 /*PAUSE*/, 120, false},
      {3 /*CONTINUE*/, 120, false},           {0x10 /*PARAMCHANGE*/, 120, false},
      {0x40 /*PRESHUTDOWN*/, 120, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    memory::World w;
    Platform p = w.platform();
    reset_process_state();
    EXPECT_EQ(service_control_handler(p, c.control), c.result);
    EXPECT_EQ(stop_requested.load(), c.stops);
    EXPECT_EQ(w.dispatcher.reports(), c.stops ? Reports{ServiceReport::kStopPending} : Reports{});
    EXPECT_EQ(w.pipes.knocks(), 0);  // nothing listens
  }
}

TEST_F(ServiceFront, RepeatedStopReportsAgainAndWakesAgainWhileThePipeIsUp) {
  pipe_listening.store(true);
  world.pipes.on_knock = nullptr;  // the loop never takes the wake-up
  EXPECT_EQ(service_control_handler(platform, kServiceControlStop), 0u);
  const int first = world.pipes.knocks();
  EXPECT_EQ(first, 1 + kWakeUpRetries);  // nobody cleared the flag: bounded retries
  world.pipes.on_knock = [&](const std::string&) { pipe_listening.store(false); };
  EXPECT_EQ(service_control_handler(platform, kServiceControlStop), 0u);
  EXPECT_EQ(world.pipes.knocks(), first + 1);  // the stop steps began: no more retries
  EXPECT_EQ(world.dispatcher.reports(),
            (Reports{ServiceReport::kStopPending, ServiceReport::kStopPending}));
  EXPECT_EQ(service_control_handler(platform, kServiceControlShutdown), 0u);
  EXPECT_EQ(world.pipes.knocks(), first + 1);  // flag clear: no wake-up at all
  EXPECT_EQ(world.dispatcher.reports().size(), 3u);
  // Whoever serves the pipe may identify the service, never act as it:
  // SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION on every wake-up.
  EXPECT_EQ(world.pipes.client_flags(), std::vector<uint32_t>(first + 1, 0x00110000u));
}

}  // namespace
}  // namespace tavrel
