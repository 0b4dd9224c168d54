/*
 * Runs install against an in-memory service manager, spooler, file system and process list, either
 * directly or through setup_main with its exit code and streams. The steps go in a fixed order:
 * leftovers are removed, the service program and the rights on it are checked, the service is
 * created or updated and started, its state and pipe are waited for, and then driver, port and
 * printer are added where they lack. A failing step ends install with its text, so tests show
 * where it ended by the calls absent from `trail`. Handles must be closed on success and failure
 * alike.
 */
#include "printer_setup/install.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/memory/services.h"
#include "printer_setup/control.h"
#include "printer_setup/setup.h"
#include "setup_world.h"

namespace tavrel {
namespace {

using memory::ServicesOp;
using testing::ElementsAre;
using testing_support::kServiceProgram;
using testing_support::kSetupFolder;

// Trail lines carry the access asked for, so a change in the rights install requests shows up in
// these tests. A call that failed has " failed" after the same line.
const std::string kAllManager = concat("scm open manager ", kScManagerAllAccess);
const std::string kOpenService = concat("scm open TavrelPrint ", kServiceAllAccess);
const std::string kQuotedProgram = concat("\"", kServiceProgram, "\"");

// Each test gets its own fixture object and so its own world. Tests with several cases build a
// further SetupWorld for each, to keep what one case registers out of the next.
class Install : public testing::Test, public testing_support::SetupWorld {
 protected:
  // Everything the program wrote, by stream, and its exit code.
  struct Console {
    int exit_code = -1;
    std::string output;
    std::string error;
  };

  Console run_setup() {
    // setup_main takes its command from the fake process's command line, so this has to be set
    // before the call.
    world.process.line = u"tavrel-printer-setup.exe install";
    Console console;
    // The writer appends, so text that arrives in several pieces is still compared as a whole.
    console.exit_code = setup_main(platform, [&](Stream stream, std::string_view bytes) {
      (stream == Stream::kOutput ? console.output : console.error) += bytes;
    });
    return console;
  }

  // Install failed with exactly this text, on standard error alone.
  void expect_failure(const std::string& text) {
    const Console console = run_setup();
    EXPECT_EQ(console.exit_code, 1);
    // The program ends its text with one line break, so callers pass the text without it.
    EXPECT_EQ(console.error, text + "\n");
    EXPECT_EQ(console.output, "");
  }

  // Install succeeded (its text shown when not).
  bool run_install_ok() {
    // Calls install itself, past the command line and the streams. The result is returned so that
    // a test can stop with ASSERT_TRUE instead of checking a half-finished setup.
    const CommandResult result = install(platform);
    if (!result.success) ADD_FAILURE() << result.text;
    return result.success;
  }

  // Meant for after install has returned: a count above 0 is a manager, service or printer handle
  // that some path forgot to close.
  void expect_nothing_left_open() {
    EXPECT_EQ(world.services.open_handles(), 0);
    EXPECT_EQ(world.spooler.open_printers(), 0);
  }
};

TEST_F(Install, OnAFreshMachineAddsEverythingInOrder) {
  const Console console = run_setup();
  EXPECT_EQ(console.exit_code, 0);
  EXPECT_EQ(console.output, "The Tavrel printer is ready (the printer was added).\n");
  EXPECT_EQ(console.error, "");
  // The full trail fixes the order. The first status query waits for running, the second belongs
  // to the check of who serves the pipe. The first look at the ports is for the old test port, the
  // second for the product's. The drivers are read again after dism to see whether it brought the
  // driver, and the failed printer open is what tells install to add the printer.
  EXPECT_THAT(
      trail,
      ElementsAre("spooler monitors", "spooler ports", kAllManager, kOpenService + " failed",
                  "scm create TavrelPrint", "scm description TavrelPrint",
                  "scm failure actions TavrelPrint", "scm start TavrelPrint",
                  "scm query TavrelPrint", "scm query TavrelPrint", "scm close TavrelPrint",
                  "scm close manager", "spooler drivers", "run dism", "spooler drivers",
                  "spooler ports", "run powershell " + add_port_command(kProductPort),
                  "spooler open Tavrel 0 failed", "run powershell " + add_printer_command()));
  expect_nothing_left_open();

  const memory::MemoryService* service = world.services.find("TavrelPrint");
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->display_name, "Tavrel Print Service");
  EXPECT_EQ(service->command_line, kQuotedProgram);
  EXPECT_EQ(service->type, kServiceWin32OwnProcess);
  EXPECT_EQ(service->start_type, kServiceAutoStart);
  EXPECT_EQ(service->error_control, kServiceErrorNormal);
  EXPECT_EQ(service->account, "");
  EXPECT_EQ(service->description,
            "Receives what is printed to the Tavrel printer and opens it in Tavrel for the person "
            "who printed it.");
  ASSERT_TRUE(service->failure_actions.has_value());
  // 86400 seconds are one day: after that long without a failure Windows counts failures from the
  // start again.
  EXPECT_EQ(service->failure_actions->reset_period_s, 86400u);
  ASSERT_EQ(service->failure_actions->actions.size(), 3u);
  // Restart after 5 seconds, then after 30, then no more. Windows repeats the last action for
  // later failures, so the closing "none" is what ends the restarts.
  const uint32_t want[3][2] = {
      {kScActionRestart, 5000}, {kScActionRestart, 30000}, {kScActionNone, 0}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(service->failure_actions->actions[i].type, want[i][0]) << i;
    EXPECT_EQ(service->failure_actions->actions[i].delay_ms, want[i][1]) << i;
  }
  ASSERT_EQ(world.spooler.printers.size(), 1u);
  EXPECT_EQ(world.spooler.printers[0].driver, "Microsoft Print To PDF");
  EXPECT_EQ(world.spooler.printers[0].port, "\\\\.\\pipe\\Tavrel");
  EXPECT_EQ(world.spooler.printers[0].comment, "Prints to a PDF and opens it in Tavrel");
  // A limit on the DLL search affects only libraries loaded after it, so it has to come before the
  // program's other process calls.
  EXPECT_EQ(world.process.calls().front(), "restrict_dll_search");
}

// Nothing is missing, so neither dism nor PowerShell may run.
TEST_F(Install, WithEverythingThereUpdatesTheServiceAndLeavesTheSpoolerObjects) {
  add_spooler_pieces();
  register_print_service(kServiceRunning);
  const Console console = run_setup();
  EXPECT_EQ(console.exit_code, 0);
  EXPECT_EQ(console.output, "The Tavrel printer is ready (the printer was already there).\n");
  EXPECT_TRUE(trail_of("run ").empty());
  EXPECT_THAT(trail_of("spooler "),
              ElementsAre("spooler monitors", "spooler ports", "spooler drivers", "spooler ports",
                          "spooler open Tavrel 0", "spooler close Tavrel"));
  ASSERT_EQ(world.spooler.printers.size(), 1u);
  // The printer is recognized by its name alone. One whose driver, port or comment differs from
  // what install would set is left as its user made it.
  EXPECT_EQ(world.spooler.printers[0].driver, "Some Driver");
  EXPECT_EQ(world.spooler.printers[0].port, "FILE:");
  EXPECT_EQ(world.spooler.printers[0].comment, "mine");
  expect_nothing_left_open();
}

// The service must be stopped before its settings change, and it is updated in place, never
// created anew. Stopping opens and closes a connection of its own while install's handles stay
// open, hence the two pairs of opens. Description and failure actions are sent again with the
// update.
TEST_F(Install, ARunningRegisteredServiceIsStoppedThenUpdatedInPartAndStartedAgain) {
  register_print_service(kServiceRunning);
  ASSERT_TRUE(run_install_ok());
  EXPECT_THAT(
      trail_of("scm "),
      ElementsAre(kAllManager, kOpenService,
                  // stop_print_service's own connection
                  kAllManager, kOpenService, "scm query TavrelPrint", "scm stop TavrelPrint",
                  "scm query TavrelPrint", "scm close TavrelPrint", "scm close manager",
                  // the update on install's own handles
                  "scm config TavrelPrint", "scm description TavrelPrint",
                  "scm failure actions TavrelPrint", "scm start TavrelPrint",
                  "scm query TavrelPrint", "scm query TavrelPrint", "scm close TavrelPrint",
                  "scm close manager"));
  const memory::MemoryService* service = world.services.find("TavrelPrint");
  ASSERT_NE(service, nullptr);
  // Set by the update:
  EXPECT_EQ(service->start_type, kServiceAutoStart);
  EXPECT_EQ(service->command_line, kQuotedProgram);
  EXPECT_EQ(service->display_name, "Tavrel Print Service");
  // Kept as they were:
  EXPECT_EQ(service->type, 0x110u);
  // Creation sets a normal error control and no account name. The registered service has other
  // values, so an update that wrote them over would show here.
  EXPECT_EQ(service->error_control, 0u);
  EXPECT_EQ(service->account, "NT AUTHORITY\\LocalService");
  EXPECT_TRUE(service->failure_actions.has_value());
  EXPECT_EQ(service->state, kServiceRunning);
}

// A failed stop ends install before the update, so the service that is still running keeps
// settings that match it.
TEST_F(Install, AServiceThatDoesNotStopWithinTwentySecondsKeepsItsOldSettings) {
  memory::MemoryService& service = register_print_service(kServiceRunning);
  service.obeys_stop = false;
  const uint64_t start = world.clock.steady_ms();
  expect_failure("the Tavrel Print Service didn't stop");
  EXPECT_GE(world.clock.steady_ms() - start, kServiceWaitMs);
  EXPECT_TRUE(trail_of("scm config").empty());
  EXPECT_TRUE(trail_of("scm start").empty());
  EXPECT_EQ(service.command_line, "\"D:\\old\\tavrel-print-service.exe\" --old");
  EXPECT_EQ(service.display_name, "Old Name");
  EXPECT_EQ(service.start_type, 3u);
  // Reading the drivers is the first step after the service part, so its absence shows that
  // install went no further.
  EXPECT_TRUE(trail_of("spooler drivers").empty());
  expect_nothing_left_open();
}

TEST_F(Install, AFailedUpdateEndsInstallWithItsOsErrorText) {
  register_print_service(kServiceStopped);
  world.services.faults.arm(ServicesOp::kChangeConfig, 5);
  expect_failure("the service couldn't be updated: injected failure (os error 5)");
  // A service whose update failed isn't started, as it would run with its old command line.
  EXPECT_TRUE(trail_of("scm start").empty());
  expect_nothing_left_open();
}

TEST_F(Install, AFailedCreationEndsInstallWithItsOsErrorText) {
  world.services.faults.arm(ServicesOp::kCreateService, 1078);
  expect_failure("the service couldn't be added: injected failure (os error 1078)");
  // The service handle never existed here, but the manager was open when creation failed and must
  // still be closed.
  expect_nothing_left_open();
}

TEST_F(Install, TheManagerRefusedEndsInstallBeforeAnyService) {
  world.services.faults.arm(ServicesOp::kOpenManager, 5);
  expect_failure("the Service Control Manager: injected failure (os error 5)");
  EXPECT_THAT(trail_of("scm "), ElementsAre(kAllManager + " failed"));
}

// The old port monitor, its library and the test port are removed before the program is looked
// for, so this failure still leaves the machine rid of them.
TEST_F(Install, NoServiceProgramBesideItIsRefusedAfterTheLeftoversWent) {
  const std::string library = "C:\\Windows\\system32\\tavrel_port.dll";
  struct Case {
    const char* name;
    void (*lay_out)(memory::MemoryFiles&);
  } cases[] = {
      {"missing", [](memory::MemoryFiles& files) { (void)files.remove_file(kServiceProgram); }},
      {"a folder",
       [](memory::MemoryFiles& files) {
         (void)files.remove_file(kServiceProgram);
         // A folder of that name exists at the path but can't be run, so checking that something
         // exists there isn't enough.
         files.add_folder(kServiceProgram);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupWorld fresh;
    c.lay_out(fresh.world.files);
    fresh.world.spooler.monitors.push_back("Tavrel Port");
    fresh.world.files.add_file(library, "old");
    fresh.world.spooler.ports.push_back(kTestPort);
    const CommandResult result = install(fresh.platform);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.text, "tavrel-print-service.exe isn't beside this program");
    // Only the product's own monitor goes; the one that came with the system must stay.
    EXPECT_EQ(fresh.world.spooler.monitors, std::vector<std::string>{"Local Port"});
    EXPECT_FALSE(fresh.world.files.exists(library));
    EXPECT_FALSE(fresh.world.spooler.has_port(kTestPort));
    EXPECT_TRUE(fresh.trail_of("scm ").empty());
  }
}

// The service program is found from the program's own path, so without it install ends before the
// service manager is opened. The text is the system's, with nothing put before it.
TEST_F(Install, TheOwnPathFailingGivesItsOsErrorTextAlone) {
  world.process.faults.arm(memory::ProcessOp::kProgramPath, 122);
  expect_failure("injected failure (os error 122)");
  EXPECT_TRUE(trail_of("scm ").empty());
}

TEST_F(Install, OthersWhoCanChangeTheProgramOrItsFoldersAreRefusedWithNothingRegistered) {
  // The two objects fail for different reasons. The file grants access to the system and
  // administrators only, but its owner is Users, and an owner can rewrite the permissions. The
  // folder has a proper owner but lets Authenticated Users write. Both must be named, one to a
  // line, so that one run shows all there is to mend.
  world.security.set(kServiceProgram, "O:BUD:PAI(A;;FA;;;SY)(A;;FA;;;BA)");
  world.security.set(kSetupFolder, "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FW;;;AU)");
  register_print_service(kServiceStopped);
  expect_failure(
      "The Tavrel printer wasn't added: its service runs with system rights, and here other users "
      "could replace its program.\n"
      "C:\\Program Files\\Tavrel\\printer\\tavrel-print-service.exe can be changed by its owner, "
      "Users "
      "(BU)\n"
      "C:\\Program Files\\Tavrel\\printer can be changed by Authenticated Users (AU)\n"
      "Install Tavrel in Program Files, or let only administrators write to its folder, then run "
      "this again.");
  // The check comes before the service manager is opened, so a service already registered is
  // neither stopped nor changed.
  EXPECT_TRUE(trail_of("scm ").empty());
  EXPECT_EQ(world.services.find("TavrelPrint")->command_line,
            "\"D:\\old\\tavrel-print-service.exe\" --old");
}

TEST_F(Install, AStartRefusedEndsInstallAndAnAlreadyRunningOneCountsAsStarted) {
  {
    SCOPED_TRACE("refused");
    SetupWorld fresh;
    fresh.world.services.faults.arm(ServicesOp::kStart, 1058);
    const CommandResult result = install(fresh.platform);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.text, "the service didn't start: injected failure (os error 1058)");
    // With the start refused there is nothing to wait for, so the state isn't queried even once.
    EXPECT_TRUE(fresh.trail_of("scm query").empty());
    EXPECT_NE(fresh.world.services.find("TavrelPrint"), nullptr);  // stays registered
  }
  {
    SCOPED_TRACE("already running");
    SetupWorld fresh;
    // The hook runs while the service is being created, before install tries to start it. The
    // start then fails, yet install goes on to its waits, which find the service running.
    fresh.world.services.on_create = [&](memory::MemoryService& made) {
      // Started by someone else just before: already running and serving.
      made.state = kServiceRunning;
      // Must equal the process serving the pipe below. With two different ids the pipe would count
      // as another program's and install would fail.
      made.pid = 77;
      fresh.world.pipes.serve(kPipePath, 77);
    };
    const CommandResult result = install(fresh.platform);
    EXPECT_TRUE(result.success) << result.text;
    EXPECT_THAT(fresh.trail_of("scm start"), ElementsAre("scm start TavrelPrint failed"));
  }
}

TEST_F(Install, AServiceNeverRunningEndsInstallAfterTwentySeconds) {
  new_service_reaches_running = false;
  const uint64_t start = world.clock.steady_ms();
  expect_failure("the Tavrel Print Service didn't start");
  EXPECT_GE(world.clock.steady_ms() - start, kServiceWaitMs);
  // With a wait of 20,000 ms and looks 200 ms apart, 20,000 to 20,200 ms may pass. This also shows
  // that the wait for the pipe, with 20 seconds of its own, doesn't follow a service that never
  // ran.
  EXPECT_LT(world.clock.steady_ms() - start, kServiceWaitMs + kServicePollMs + 1);
  EXPECT_TRUE(trail_of("spooler drivers").empty());
  expect_nothing_left_open();
}

TEST_F(Install, APipeHeldByAnotherProgramEndsInstallNamingIt) {
  // Keeps the fake service from taking the pipe when it starts, so that process 777 stays its
  // server. The service itself still reaches running.
  service_holds_pipe = false;
  world.pipes.serve(kPipePath, 777);
  world.processes.add_process(777, "C:\\Tools\\listener.exe");
  expect_failure(pipe_held_text("process 777, C:\\Tools\\listener.exe"));
  EXPECT_EQ(world.services.find("TavrelPrint")->state, kServiceRunning);  // left running
  expect_nothing_left_open();
}

TEST_F(Install, APipeNeverOpenedEndsInstallWithTheLogHint) {
  // The same setting with no other server: nobody holds the pipe, which gives the other of the two
  // texts.
  service_holds_pipe = false;
  expect_failure(pipe_not_opened_text());
  EXPECT_TRUE(trail_of("spooler drivers").empty());
}

TEST_F(Install, AMissingDriverThatDismCannotBringEndsInstall) {
  const std::string text =
      "Windows' \"Microsoft Print To PDF\" driver isn't installed and couldn't be turned on "
      "(Windows feature Printing-PrintToPDFServices-Features)";
  {
    SCOPED_TRACE("dism fails");
    SetupWorld fresh;
    fresh.dism_brings_driver = false;
    fresh.dism_exit_code = 50;
    const CommandResult result = install(fresh.platform);
    EXPECT_EQ(result.text, text);
    EXPECT_THAT(fresh.trail_of("run "), ElementsAre("run dism"));
    // The drivers are read again although dism reported failure: what counts is whether the driver
    // is there afterwards, not the exit code alone.
    EXPECT_THAT(fresh.trail_of("spooler drivers"),
                ElementsAre("spooler drivers", "spooler drivers"));
  }
  {
    SCOPED_TRACE("dism doesn't start");
    SetupWorld fresh;
    fresh.world.processes.faults.arm(memory::ProcessesOp::kRunCaptured, 2, 1);
    const CommandResult result = install(fresh.platform);
    EXPECT_EQ(result.text, text);
    // The failed start is still recorded, so a single entry shows that dism was tried and that no
    // PowerShell followed it.
    ASSERT_EQ(fresh.world.processes.started.size(), 1u);
    EXPECT_EQ(fresh.world.processes.started[0].program, testing_support::kDism);
    EXPECT_THAT(fresh.trail_of("spooler drivers"),
                ElementsAre("spooler drivers", "spooler drivers"));
    EXPECT_TRUE(fresh.trail_of("spooler ports").size() == 1);  // the test port's look only
  }
}

TEST_F(Install, APresentDriverRunsNoDism) {
  // Written in lower case on purpose: driver names are compared without regard to case, so this
  // one counts as present.
  world.spooler.drivers.push_back("microsoft print to pdf");
  ASSERT_TRUE(run_install_ok());
  EXPECT_TRUE(world.processes.started.size() == 2);  // the port and the printer
  for (const auto& start : world.processes.started) {
    EXPECT_EQ(start.program, testing_support::kPowerShell);
  }
}

TEST_F(Install, APortThatCannotBeAddedEndsInstallWithPowerShellsText) {
  // Only the line breaks at the end are cut from PowerShell's output. The byte order mark, the
  // leading spaces and the break between the lines reach the message unchanged.
  add_port = {1, "\xEF\xBB\xBF  Add-PrinterPort : Access was denied\r\n  + stop\r\n\r\n"};
  expect_failure(
      "the Tavrel port couldn't be added: \xEF\xBB\xBF  Add-PrinterPort : Access was denied\r\n"
      "  + stop");
  EXPECT_TRUE(trail_of("spooler open").empty());
}

TEST_F(Install, APrinterThatCannotBeAddedLeavesTheNewPort) {
  add_printer = {1, "Add-Printer : The specified driver does not exist.\n"};
  expect_failure(
      "the Tavrel printer couldn't be added: Add-Printer : The specified driver does not exist.");
  // Nothing is rolled back. The port stays, and a later run finds it and has only the printer left
  // to add.
  EXPECT_TRUE(world.spooler.has_port(kProductPort));
  EXPECT_TRUE(world.spooler.printers.empty());
}

TEST_F(Install, AnExistingPortRunsNoPowerShellForIt) {
  // Differs from the product's port in case only and must be taken for the same one, so PowerShell
  // runs just for the printer.
  world.spooler.ports.push_back("\\\\.\\PIPE\\TAVREL");
  ASSERT_TRUE(run_install_ok());
  EXPECT_THAT(trail_of("run powershell"), ElementsAre("run powershell " + add_printer_command()));
}

}  // namespace
}  // namespace tavrel
