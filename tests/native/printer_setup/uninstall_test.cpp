/*
 * Runs the setup program's uninstall and stop commands on a simulated machine and checks the text,
 * the stream, the exit code and what is left behind. A test arranges a SetupWorld by adding pieces
 * and arming faults, then run_setup puts the command word on the process line, calls setup_main
 * and returns a Console. Arranging has to come first, since that one setup_main call is what meets
 * the faults. The tables cover wording and exit codes for many states, while the fixture tests
 * read the machine's trail of calls to check order, retries and waits.
 */
#include "printer_setup/uninstall.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/memory/services.h"
#include "platform/memory/spooler.h"
#include "printer_setup/control.h"
#include "printer_setup/setup.h"
#include "setup_world.h"

namespace tavrel {
namespace {

using memory::ServicesOp;
using memory::SpoolerOp;
using testing::ElementsAre;
using testing_support::SetupWorld;

// The parts are joined by "; " and closed by one full stop, so a piece that wasn't there simply
// leaves its part out. Cases with a fault that uninstall tolerates expect this same text.
constexpr const char* kEverythingRemoved =
    "the printer was removed; its port was removed; the Tavrel Print Service was removed.";
// One attempt to remove the product port as the trail records it, so counting these entries counts
// the attempts.
const std::string kRemovePort = "run powershell " + remove_port_command(kProductPort);

// Everything the program wrote, by stream, and its exit code.
struct Console {
  // Neither code the tests expect, so a Console that was never filled in can't pass for a finished
  // run.
  int exit_code = -1;
  std::string output;
  std::string error;
};

// Runs one command to its end. The callback appends, so text that arrives in several writes is
// compared as one string, and whatever isn't kOutput is collected as error text.
Console run_setup(SetupWorld& machine, const char16_t* word) {
  machine.world.process.line = std::u16string(u"tavrel-printer-setup.exe ") + word;
  Console console;
  console.exit_code = setup_main(machine.platform, [&](Stream stream, std::string_view bytes) {
    (stream == Stream::kOutput ? console.output : console.error) += bytes;
  });
  return console;
}

// The printer, its port and the running service, as install leaves them.
void install_everything(SetupWorld& machine) {
  machine.add_spooler_pieces();
  machine.register_print_service(kServiceRunning);
}

// Trouble with the printer or the port is told within the normal text and still gives exit code 0.
// Trouble with the service gives 1, and then only the service's message appears, even though the
// printer and port were dealt with before it.
TEST(Uninstall, EachMachineStateGivesItsTextStreamAndExitCode) {
  const struct Case {
    const char* name;
    std::function<void(SetupWorld&)> arrange;
    int exit_code;
    std::string text;
  } cases[] = {
      {"nothing installed", [](SetupWorld&) {}, 0, "The Tavrel printer wasn't installed."},
      {"everything installed", install_everything, 0, kEverythingRemoved},
      {"only the service", [](SetupWorld& m) { m.register_print_service(kServiceRunning); }, 0,
       "the Tavrel Print Service was removed."},
      {"only the service, stopped",
       [](SetupWorld& m) { m.register_print_service(kServiceStopped); }, 0,
       "the Tavrel Print Service was removed."},
      {"only the printer",
       [](SetupWorld& m) {
         // The printer sits on FILE: and the product port is not added, so the expected text has
         // no port part.
         m.world.spooler.printers.push_back({"Tavrel", "", "FILE:", ""});
       },
       0, "the printer was removed."},
      {"only the port", [](SetupWorld& m) { m.world.spooler.ports.push_back(kProductPort); }, 0,
       "its port was removed."},
      {"DeletePrinter fails",
       [](SetupWorld& m) {
         install_everything(m);
         // A failed deletion must not end the run: the port and the service are still removed and
         // reported.
         m.world.spooler.faults.arm(SpoolerOp::kRemove, 5);
       },
       0,
       "the printer couldn't be removed (injected failure (os error 5)); its port was removed; the "
       "Tavrel Print Service was removed."},
      {"the printer there but not opening",
       [](SetupWorld& m) {
         install_everything(m);
         // Failing to open the printer reads the same as failing to delete it, because either way
         // the printer stays.
         m.world.spooler.faults.arm(SpoolerOp::kOpenPrinter, 5);
       },
       0,
       "the printer couldn't be removed (injected failure (os error 5)); its port was removed; the "
       "Tavrel Print Service was removed."},
      {"the printer not opening on its own",
       [](SetupWorld& m) {
         m.world.spooler.printers.push_back({"Tavrel", "", "FILE:", ""});
         // An open error other than kErrorInvalidPrinterName is reported as a printer that
         // couldn't be removed, not taken as a missing one.
         m.world.spooler.faults.arm(SpoolerOp::kOpenPrinter, 1722);
       },
       0, "the printer couldn't be removed (injected failure (os error 1722))."},
      {"no such printer (1801) says nothing",
       [](SetupWorld& m) {
         m.register_print_service(kServiceStopped);
         // This one error means there is no printer, so the text goes straight to the service.
         m.world.spooler.faults.arm(SpoolerOp::kOpenPrinter, kErrorInvalidPrinterName);
       },
       0, "the Tavrel Print Service was removed."},
      {"the purge fails",
       [](SetupWorld& m) {
         install_everything(m);
         // Purging only clears the way for the deletion, so its failure is neither reported nor
         // allowed to stop the removal.
         m.world.spooler.faults.arm(SpoolerOp::kPurge, 124);
       },
       0, kEverythingRemoved},
      {"every port removal fails",
       [](SetupWorld& m) {
         install_everything(m);
         // The exit code and output of the removal command. The leading spaces and the line break
         // at the end must be trimmed before the text goes into the brackets.
         m.remove_port = {1, "  Remove-PrinterPort : the port is in use\r\n"};
       },
       0,
       "the printer was removed; its port is left (Remove-PrinterPort : the port is in use); the "
       "Tavrel Print Service was removed."},
      {"the port removal fails with no text",
       [](SetupWorld& m) {
         m.world.spooler.ports.push_back(kProductPort);
         // With no output to quote, the brackets stay and are empty.
         m.remove_port = {1, ""};
       },
       0, "its port is left ()."},
      {"DeleteService: already marked for deletion",
       [](SetupWorld& m) {
         install_everything(m);
         // A service already marked for deletion counts as removed, so running uninstall again
         // before Windows drops it still succeeds.
         m.world.services.faults.arm(ServicesOp::kRemove, kErrorServiceMarkedForDelete);
       },
       0, kEverythingRemoved},
      {"DeleteService: another error",
       [](SetupWorld& m) {
         install_everything(m);
         m.world.services.faults.arm(ServicesOp::kRemove, 5);
       },
       1, "the service couldn't be removed: injected failure (os error 5)"},
      {"the service won't stop",
       [](SetupWorld& m) {
         install_everything(m);
         m.world.services.find("TavrelPrint")->obeys_stop = false;
       },
       1, "the Tavrel Print Service didn't stop"},
      {"no manager for the stop",
       [](SetupWorld& m) {
         install_everything(m);
         // Hits the first opening of the manager, the one made for the stop.
         m.world.services.faults.arm(ServicesOp::kOpenManager, 5);
       },
       1, "the Service Control Manager: injected failure (os error 5)"},
      {"no manager for the deletion",
       [](SetupWorld& m) {
         install_everything(m);
         // Lets one opening through and fails the next. The stop therefore works and the deletion
         // fails, with the same message as above.
         m.world.services.faults.arm_after(ServicesOp::kOpenManager, 1, 5);
       },
       1, "the Service Control Manager: injected failure (os error 5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new machine for each case, so armed faults and leftover pieces can't reach the next one.
    SetupWorld machine;
    c.arrange(machine);
    const Console console = run_setup(machine, u"uninstall");
    EXPECT_EQ(console.exit_code, c.exit_code);
    // The text must be on one stream, chosen by the exit code, and the other stream must be empty.
    EXPECT_EQ(c.exit_code == 0 ? console.output : console.error, c.text + "\n");
    EXPECT_EQ(c.exit_code == 0 ? console.error : console.output, "");
    // Handles must be closed on the failing paths too, not just after a full removal.
    EXPECT_EQ(machine.world.services.open_handles(), 0);
    EXPECT_EQ(machine.world.spooler.open_printers(), 0);
  }
}

// Being a SetupWorld itself, the fixture can be passed to run_setup as the machine, and tests
// reach world and trail directly.
class UninstallMachine : public testing::Test, public SetupWorld {};

TEST_F(UninstallMachine, RemovesPrinterPortsServiceAndOldMonitorInThatOrder) {
  install_everything(*this);
  world.spooler.ports.push_back(kTestPort);
  world.spooler.monitors.push_back(kOldPortMonitor);
  world.files.add_file(join_path(testing_support::kSystemDir, kOldPortMonitorLibrary));
  const Console console = run_setup(*this, u"uninstall");
  ASSERT_EQ(console.exit_code, 0) << console.error;
  const std::string all_access = concat(" ", kPrinterAllAccess);
  // The printer goes before its port because Windows refuses to delete a port that a printer still
  // uses. The service is queried again after the stop, before anything is deleted. The manager is
  // closed after the stop and opened anew for the deletion, which is why a fault can hit the
  // second opening alone.
  EXPECT_THAT(
      trail,
      ElementsAre("spooler open Tavrel" + all_access, "spooler purge Tavrel",
                  "spooler delete Tavrel", "spooler close Tavrel", "spooler ports", "spooler ports",
                  kRemovePort, "spooler ports", "run powershell " + remove_port_command(kTestPort),
                  concat("scm open manager ", kScManagerAllAccess),
                  concat("scm open TavrelPrint ", kServiceAllAccess), "scm query TavrelPrint",
                  "scm stop TavrelPrint", "scm query TavrelPrint", "scm close TavrelPrint",
                  "scm close manager", concat("scm open manager ", kScManagerAllAccess),
                  concat("scm open TavrelPrint ", kServiceAllAccess), "scm delete TavrelPrint",
                  "scm close TavrelPrint", "scm close manager", "spooler monitors",
                  "spooler delete monitor Tavrel Port"));
  EXPECT_EQ(world.spooler.printer("Tavrel"), nullptr);
  EXPECT_FALSE(world.spooler.has_port(kProductPort));
  EXPECT_FALSE(world.spooler.has_port(kTestPort));
  EXPECT_EQ(world.services.find("TavrelPrint"), nullptr);
  EXPECT_FALSE(world.files.exists(join_path(testing_support::kSystemDir, kOldPortMonitorLibrary)));
}

TEST_F(UninstallMachine, AServiceThatWontStopKeepsItsRegistrationAfterThePrinterAndPortWent) {
  install_everything(*this);
  // Set after install_everything, which registers the service that find returns here.
  world.services.find("TavrelPrint")->obeys_stop = false;
  const Console console = run_setup(*this, u"uninstall");
  EXPECT_EQ(console.exit_code, 1);
  EXPECT_EQ(console.error, "the Tavrel Print Service didn't stop\n");
  EXPECT_EQ(world.spooler.printer("Tavrel"), nullptr);
  EXPECT_FALSE(world.spooler.has_port(kProductPort));
  // Must hold before the next line follows the pointer, so it ends the test on failure.
  ASSERT_NE(world.services.find("TavrelPrint"), nullptr);
  EXPECT_FALSE(world.services.find("TavrelPrint")->marked_for_delete);
  // Giving up is allowed only after the full wait, measured on the simulated clock.
  EXPECT_GE(world.clock.slept_ms(), kServiceWaitMs);
  EXPECT_TRUE(trail_of("scm delete").empty());
  EXPECT_TRUE(trail_of("spooler monitors").empty());  // the monitor comes last
}

TEST_F(UninstallMachine, APortThatWontGoIsTriedFiveTimesOneSecondApart) {
  install_everything(*this);
  remove_port = {1, "busy"};
  const Console console = run_setup(*this, u"uninstall");
  EXPECT_EQ(console.exit_code, 0);
  EXPECT_EQ(trail_of(kRemovePort).size(), 5u);
  // Five tries come with five pauses, not four. The total is exact, so stopping a service that
  // obeys must add no sleep of its own.
  EXPECT_EQ(world.clock.slept_ms(), 5u * kPortRemovalPauseMs);
  EXPECT_TRUE(world.spooler.has_port(kProductPort));
}

TEST_F(UninstallMachine, APrinterThatCantBeDeletedStaysAndIsSaidToStay) {
  world.spooler.printers.push_back({"Tavrel", "", "FILE:", ""});
  world.spooler.faults.arm(SpoolerOp::kRemove, 5);
  const Console console = run_setup(*this, u"uninstall");
  EXPECT_EQ(console.output, "the printer couldn't be removed (injected failure (os error 5)).\n");
  // The message has to match the machine: the printer it says is left is really still there.
  EXPECT_NE(world.spooler.printer("Tavrel"), nullptr);
}

// A service that isn't registered gets the same answer as a stopped one, since either way nothing
// is running.
TEST(Stop, EachServiceStateGivesItsTextAndSendsAtMostOneStop) {
  const struct Case {
    const char* name;
    std::function<void(SetupWorld&)> arrange;
    int exit_code;
    std::string text;
    // How many stop requests the trail must show. A service that ignores the first is waited for,
    // not asked again.
    size_t stop_controls;
  } cases[] = {
      {"not registered", [](SetupWorld&) {}, 0, "The Tavrel Print Service is stopped.", 0},
      {"already stopped", [](SetupWorld& m) { m.register_print_service(kServiceStopped); }, 0,
       "The Tavrel Print Service is stopped.", 0},
      {"running", [](SetupWorld& m) { m.register_print_service(kServiceRunning); }, 0,
       "The Tavrel Print Service is stopped.", 1},
      {"running and never stopping",
       [](SetupWorld& m) { m.register_print_service(kServiceRunning).obeys_stop = false; }, 1,
       "the Tavrel Print Service didn't stop", 1},
      {"no right to the manager",
       [](SetupWorld& m) {
         m.register_print_service(kServiceRunning);
         // The failure comes before the service can be reached, so no stop request is expected
         // even though it is running.
         m.world.services.faults.arm(ServicesOp::kOpenManager, 5);
       },
       1, "the Service Control Manager: injected failure (os error 5)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupWorld machine;
    c.arrange(machine);
    const Console console = run_setup(machine, u"stop");
    EXPECT_EQ(console.exit_code, c.exit_code);
    EXPECT_EQ(c.exit_code == 0 ? console.output : console.error, c.text + "\n");
    EXPECT_EQ(c.exit_code == 0 ? console.error : console.output, "");
    EXPECT_EQ(machine.trail_of("scm stop").size(), c.stop_controls);
    EXPECT_EQ(machine.world.services.open_handles(), 0);
    // The pointer is null in the case with no service, and the check is skipped there.
    if (const memory::MemoryService* service = machine.world.services.find("TavrelPrint")) {
      EXPECT_FALSE(service->marked_for_delete);  // stop leaves the registration
    }
  }
}

}  // namespace
}  // namespace tavrel
