/*
 * Checks the status command at two levels. The StatusReport tests fill in StatusFacts by hand and
 * compare the rendered rows, detail lines and all_ok, with no machine involved. The StatusCommand
 * tests in the inner namespace arrange an in-memory machine, let gather_status collect the facts
 * from services, pipe, folders and spooler, and compare the text, stream and exit code that
 * setup_main produces. Both start from a state where all is well and change a little of it per
 * case. They also pin which calls the command makes, since it must only look.
 */
#include "printer_setup/status.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/memory/services.h"
#include "printer_setup/setup.h"
#include "setup_world.h"

namespace tavrel {
namespace {

// The spool folder lies in the data folder "Tavrel", whereas a fallback lies beside that data
// folder, directly in the base folder.
constexpr const char* kSpool = "C:\\ProgramData\\Tavrel\\Spool";
constexpr const char* kFallback = "C:\\ProgramData\\Tavrel-Spool-00112233445566778899aabb";

// Everything in place.
StatusFacts healthy() {
  // Cases copy this and change a few fields. What isn't set here keeps its default, which reads as
  // no other holder of the pipe, no findings about the program and no fallback folder.
  StatusFacts facts;
  facts.service_installed = true;
  facts.service_running = true;
  facts.service_owns_pipe = true;
  facts.spool.spool_folder = kSpool;
  facts.spool.is_private = true;
  facts.spool.kind = PathKind::Directory;
  facts.pdf_driver = true;
  facts.port = true;
  facts.printer = true;
  return facts;
}

// Both prefixes are nine characters long, "OK" with seven blanks and "MISSING" with two, so the
// labels line up.
std::string ok(const char* label) { return std::string("OK       ") + label; }
std::string missing(const char* label) { return std::string("MISSING  ") + label; }

// The labels are written out again here instead of being taken from the program, so a changed
// wording fails the tests. They stand in row order, from row 1 to row 9.
constexpr const char* kInstalled = "Tavrel Print Service installed";
constexpr const char* kRunning = "Tavrel Print Service running";
constexpr const char* kOwnPipe = "its pipe is the service's own";
constexpr const char* kPipeFree = "nothing else holds its pipe";
constexpr const char* kPrivate = "its spool folder is private";
constexpr const char* kProgram = "only administrators can change its program and Tavrel's folder";
constexpr const char* kDriver = "Microsoft Print To PDF driver";
constexpr const char* kPort = "Tavrel port";
constexpr const char* kPrinter = "Tavrel printer";

// A report is the nine rows in fixed order, then the details: findings about the program, the
// holder of the pipe, and last the spool folder. The spool line is there in each case, also when
// all is well.
TEST(StatusReport, RendersEachMachineStateToItsWholeText) {
  const std::string private_line =
      "         spool folder: C:\\ProgramData\\Tavrel\\Spool (only SYSTEM and Administrators)";
  const std::string absent_line =
      "         spool folder: C:\\ProgramData\\Tavrel\\Spool isn't there yet (made when the "
      "service starts)";
  struct Case {
    const char* name;
    StatusFacts facts;
    std::vector<std::string> want;
    bool all_ok;
  };
  std::vector<Case> cases;

  cases.push_back({"everything in place",
                   healthy(),
                   {ok(kInstalled), ok(kRunning), ok(kOwnPipe), ok(kPipeFree), ok(kPrivate),
                    ok(kProgram), ok(kDriver), ok(kPort), ok(kPrinter), private_line},
                   true});
  {
    StatusFacts f = healthy();  // receiving a printout: the probes can't connect
    f.service_owns_pipe = false;
    cases.push_back({"service busy",
                     f,
                     {ok(kInstalled), ok(kRunning), missing(kOwnPipe), ok(kPipeFree), ok(kPrivate),
                      ok(kProgram), ok(kDriver), ok(kPort), ok(kPrinter), private_line},
                     false});
  }
  {
    // With default facts seven rows are missing. The other two are worded so that an absence
    // passes: nobody else holds the pipe, and nothing was found against the program.
    StatusFacts f;  // nothing installed, "ProgramData" unset, nothing made
    f.spool.spool_folder = kSpool;
    cases.push_back({"nothing installed",
                     f,
                     {missing(kInstalled), missing(kRunning), missing(kOwnPipe), ok(kPipeFree),
                      missing(kPrivate), ok(kProgram), missing(kDriver), missing(kPort),
                      missing(kPrinter), absent_line},
                     false});
  }
  {
    StatusFacts f = healthy();  // stopped while another program holds the pipe
    f.service_running = false;
    f.service_owns_pipe = false;
    f.pipe_held_by_other = true;
    f.pipe_holder = "process 4242, C:\\evil\\squat.exe";
    f.program_findings = {"C:\\Tavrel\\tavrel-print-service.exe can be changed by Users (BU)",
                          "C:\\Tavrel: can't be checked"};
    cases.push_back({"pipe held by another",
                     f,
                     {ok(kInstalled), missing(kRunning), missing(kOwnPipe), missing(kPipeFree),
                      ok(kPrivate), missing(kProgram), ok(kDriver), ok(kPort), ok(kPrinter),
                      "         C:\\Tavrel\\tavrel-print-service.exe can be changed by Users (BU)",
                      "         C:\\Tavrel: can't be checked",
                      "         \\\\.\\pipe\\Tavrel is held by process 4242, C:\\evil\\squat.exe",
                      private_line},
                     false});
  }
  {
    // service_running and service_owns_pipe are still true from healthy(), yet rows 2 and 3 are
    // missing. The ownership fact doesn't hide the other holder either, so row 4 is missing too.
    StatusFacts f = healthy();  // the service's facts don't count when it isn't installed
    f.service_installed = false;
    f.pipe_held_by_other = true;
    f.pipe_holder = "which program couldn't be told";
    cases.push_back(
        {"not installed, owner facts ignored",
         f,
         {missing(kInstalled), missing(kRunning), missing(kOwnPipe), missing(kPipeFree),
          ok(kPrivate), ok(kProgram), ok(kDriver), ok(kPort), ok(kPrinter),
          "         \\\\.\\pipe\\Tavrel is held by which program couldn't be told", private_line},
         false});
  }
  {
    // Because the service owns the pipe, row 4 stays OK and the holder's text is left out of the
    // details.
    StatusFacts f = healthy();  // owning the pipe wins over a probe
    f.pipe_held_by_other = true;
    f.pipe_holder = "never shown";
    cases.push_back({"owned pipe",
                     f,
                     {ok(kInstalled), ok(kRunning), ok(kOwnPipe), ok(kPipeFree), ok(kPrivate),
                      ok(kProgram), ok(kDriver), ok(kPort), ok(kPrinter), private_line},
                     true});
  }
  {
    // The usual folder isn't private but a fallback exists, which is enough for row 5. The detail
    // line names both, so the reader learns why the usual folder isn't used.
    StatusFacts f = healthy();
    f.spool.is_private = false;
    f.spool.fallback = kFallback;
    cases.push_back({"fallback in use",
                     f,
                     {ok(kInstalled), ok(kRunning), ok(kOwnPipe), ok(kPipeFree), ok(kPrivate),
                      ok(kProgram), ok(kDriver), ok(kPort), ok(kPrinter),
                      std::string("         spool folder: ") + kFallback +
                          " (only SYSTEM and Administrators; C:\\ProgramData\\Tavrel\\Spool isn't, "
                          "so it isn't used)"},
                     true});
  }
  // Whatever stands at the spool folder's path without being private gives the same text, be it a
  // folder or something else.
  for (const PathKind kind : {PathKind::Directory, PathKind::Other}) {
    StatusFacts f = healthy();
    f.spool.is_private = false;
    f.spool.kind = kind;
    cases.push_back({"open to others",
                     f,
                     {ok(kInstalled), ok(kRunning), ok(kOwnPipe), ok(kPipeFree), missing(kPrivate),
                      ok(kProgram), ok(kDriver), ok(kPort), ok(kPrinter),
                      "         spool folder: C:\\ProgramData\\Tavrel\\Spool can be used by others "
                      "than SYSTEM and Administrators; the service uses it only once it is made "
                      "private"},
                     false});
  }
  {
    // The other path also shows that the detail line prints the folder from the facts, not a fixed
    // one.
    StatusFacts f = healthy();  // private wins over a fallback also there
    f.spool.fallback = kFallback;
    f.spool.spool_folder = "D:\\Data\\Tavrel\\Spool";
    cases.push_back({"private over fallback",
                     f,
                     {ok(kInstalled), ok(kRunning), ok(kOwnPipe), ok(kPipeFree), ok(kPrivate),
                      ok(kProgram), ok(kDriver), ok(kPort), ok(kPrinter),
                      "         spool folder: D:\\Data\\Tavrel\\Spool (only SYSTEM and "
                      "Administrators)"},
                     true});
  }
  {
    // Without its own path the program can't check its folder. That must count as a finding,
    // because an empty list of findings would make row 6 pass.
    StatusFacts f = healthy();  // the setup program's own path unknown: fails closed
    f.program_findings = {unknown_program_finding("Access is denied. (os error 5)")};
    cases.push_back({"own path unknown",
                     f,
                     {ok(kInstalled), ok(kRunning), ok(kOwnPipe), ok(kPipeFree), ok(kPrivate),
                      missing(kProgram), ok(kDriver), ok(kPort), ok(kPrinter),
                      "         the setup program's own path couldn't be found, so its folder "
                      "can't be checked: Access is denied. (os error 5)",
                      private_line},
                     false});
  }
  // Rows are counted from 1 and the vector from 0, so row 7 is want[6].
  for (int row : {7, 8, 9}) {
    StatusFacts f = healthy();
    std::vector<std::string> want = {ok(kInstalled), ok(kRunning), ok(kOwnPipe), ok(kPipeFree),
                                     ok(kPrivate),   ok(kProgram), ok(kDriver),  ok(kPort),
                                     ok(kPrinter),   private_line};
    // The comma joins both assignments into one statement, so the fact and its expected row change
    // together under the same condition.
    if (row == 7) f.pdf_driver = false, want[6] = missing(kDriver);
    if (row == 8) f.port = false, want[7] = missing(kPort);
    if (row == 9) f.printer = false, want[8] = missing(kPrinter);
    cases.push_back({"one spooler row missing", f, want, false});
  }

  for (const Case& c : cases) {
    const StatusReport report = render_status(c.facts);
    // Comparing the whole text also catches extra lines and a wrong order, which a search for
    // single lines would miss.
    EXPECT_EQ(report.text, join(c.want, "\n")) << c.name;
    EXPECT_EQ(report.all_ok, c.all_ok) << c.name;
    // The renderer leaves out the final line feed; it is added when the command's text is written
    // out.
    EXPECT_FALSE(report.text.ends_with("\n")) << c.name;
    EXPECT_EQ(report.text.find('\r'), std::string::npos) << c.name;
  }
}

TEST(StatusReport, RowsKeepTheirOrderAndEveryLabelStartsInTheTenthColumn) {
  StatusFacts f = healthy();
  // One missing row puts both prefixes into the text, so the column is checked for each of them.
  f.port = false;
  const auto rows = status_checks(f);
  const std::vector<std::string_view> labels = {kInstalled, kRunning, kOwnPipe, kPipeFree, kPrivate,
                                                kProgram,   kDriver,  kPort,    kPrinter};
  ASSERT_EQ(rows.size(), labels.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].label, labels[i]);
    // Index 7 is the eighth row, the port, the only one turned off.
    EXPECT_EQ(rows[i].ok, i != 7) << i;
  }
  const std::string text = render_status(f).text;
  size_t start = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    // The spool detail line follows the rows, so the ninth row ends in a line feed as well and the
    // search finds one each time.
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    // Index 9 is the tenth column, right after the prefix.
    EXPECT_EQ(line.substr(9), labels[i]) << line;
    // Whichever prefix it is, its last two characters are blanks, as "MISSING" fills the first
    // seven.
    EXPECT_EQ(line.substr(7, 2), "  ") << line;
    start = end + 1;
  }
}

// The status command on whole in-memory machines: the facts gathered, the
// report's text, its stream and its exit code.
namespace gathered {

using testing_support::kPrivateSddl;
using testing_support::SetupWorld;

// The private descriptor with one more entry that gives Users write access, which is enough for a
// folder to stop counting as private.
constexpr const char* kUsersWrite = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FW;;;BU)";

// Folders under ProgramData with their descriptors (none: nothing stored).
void folder(SetupWorld& m, const std::string& path, const char* sddl = kPrivateSddl) {
  // The default is private, so a caller names a descriptor only for a folder that should be open.
  m.world.files.add_folder(path);
  if (sddl != nullptr) m.world.security.set(path, sddl);
}

// The base folder, the data folder and the spool folder, all private.
void private_spool(SetupWorld& m, const std::string& base = "C:\\ProgramData") {
  // The data folder matters as much as the spool folder in it: a case below opens only the data
  // folder, and the spool folder no longer counts as private.
  folder(m, base);
  folder(m, base + "\\Tavrel");
  folder(m, base + "\\Tavrel\\Spool");
}

// A machine whose status is OK throughout. Most cases call this first and then spoil one thing, so
// their changes must come after it or they would be overwritten.
void everything(SetupWorld& m) {
  m.world.environment.set("ProgramData", "C:\\ProgramData");
  private_spool(m);
  m.add_spooler_pieces();
  // A service registered as running also serves the pipe, under kRunningPid, which is what makes
  // row 3 pass.
  m.register_print_service(kServiceRunning);
}

std::vector<std::string> all_ok() {
  return {ok(kInstalled), ok(kRunning), ok(kOwnPipe), ok(kPipeFree), ok(kPrivate),
          ok(kProgram),   ok(kDriver),  ok(kPort),    ok(kPrinter)};
}

// Nine blanks put the details under the labels.
std::string detail(const std::string& text) { return "         " + text; }

const std::string kPrivateLine =
    detail("spool folder: C:\\ProgramData\\Tavrel\\Spool (only SYSTEM and Administrators)");
const std::string kOpenLine = detail(
    "spool folder: C:\\ProgramData\\Tavrel\\Spool can be used by others than SYSTEM and "
    "Administrators; the service uses it only once it is made private");
const std::string kAbsentLine = detail(
    "spool folder: C:\\ProgramData\\Tavrel\\Spool isn't there yet (made when the service starts)");

std::string fallback_line(const std::string& fallback) {
  return detail("spool folder: " + fallback +
                " (only SYSTEM and Administrators; C:\\ProgramData\\Tavrel\\Spool isn't, so it "
                "isn't used)");
}

// The rows of everything() with some replaced, then the detail lines.
std::vector<std::string> rows_with(std::vector<std::pair<size_t, const char*>> missing_rows,
                                   std::vector<std::string> details) {
  // Rows are given counted from 1, as in the report: {3, kOwnPipe} replaces lines[2]. The detail
  // lines go after the nine rows in the order given.
  std::vector<std::string> lines = all_ok();
  for (const auto& [row, label] : missing_rows) lines[row - 1] = missing(label);
  lines.insert(lines.end(), details.begin(), details.end());
  return lines;
}

// Covers the whole way from the command line to the output. When all rows are OK the report goes
// to standard output with exit code 0, otherwise the entire report, OK rows included, goes to
// standard error with exit code 1.
TEST(StatusCommand, EachMachineStateGivesItsWholeTextOnItsStream) {
  struct Case {
    const char* name;
    std::function<void(SetupWorld&)> arrange;
    std::vector<std::string> lines;
    bool on_output;
  };
  const std::vector<Case> cases = {
      {"everything in place", everything, rows_with({}, {kPrivateLine}), true},
      {"nothing installed, ProgramData unset", [](SetupWorld&) {},
       rows_with({{1, kInstalled},
                  {2, kRunning},
                  {3, kOwnPipe},
                  {5, kPrivate},
                  {7, kDriver},
                  {8, kPort},
                  {9, kPrinter}},
                 {kAbsentLine}),
       false},
      {"the service busy with a printout: no probe connects",
       [](SetupWorld& m) {
         // Serves the same pipe again for the same process, but busy. The probe can't connect, so
         // ownership isn't confirmed, yet no other holder is seen and row 4 stays OK.
         everything(m);
         m.world.pipes.serve(kPipePath, testing_support::kRunningPid, /*busy=*/true);
       },
       rows_with({{3, kOwnPipe}}, {kPrivateLine}), false},
      {"stopped while another program holds the pipe",
       [](SetupWorld& m) {
         everything(m);
         m.world.services.find("TavrelPrint")->state = kServiceStopped;
         // Replaces the service's own process as the pipe's holder. everything() had it served
         // under kRunningPid.
         m.world.pipes.serve(kPipePath, 777);
         // Gives process 777 a program path, which the detail line then shows. The next case
         // leaves this out and gets "its program unknown".
         m.world.processes.add_process(777, "C:\\squat\\squat.exe");
       },
       rows_with({{2, kRunning}, {3, kOwnPipe}, {4, kPipeFree}},
                 {detail("\\\\.\\pipe\\Tavrel is held by process 777, C:\\squat\\squat.exe"),
                  kPrivateLine}),
       false},
      {"another holder whose program can't be read",
       [](SetupWorld& m) {
         everything(m);
         m.world.services.find("TavrelPrint")->state = kServiceStopped;
         m.world.pipes.serve(kPipePath, 777);
       },
       rows_with({{2, kRunning}, {3, kOwnPipe}, {4, kPipeFree}},
                 {detail("\\\\.\\pipe\\Tavrel is held by process 777, its program unknown"),
                  kPrivateLine}),
       false},
      {"the service can't be opened for a query: its own pipe counts as another's",
       [](SetupWorld& m) {
         // A service that can't be opened is reported as not installed. Its process 5150, which is
         // kRunningPid, is then just some process holding the pipe, so row 4 fails along with the
         // first three.
         everything(m);
         m.world.services.faults.arm(memory::ServicesOp::kOpenService, 5);
       },
       rows_with({{1, kInstalled}, {2, kRunning}, {3, kOwnPipe}, {4, kPipeFree}},
                 {detail("\\\\.\\pipe\\Tavrel is held by process 5150, its program unknown"),
                  kPrivateLine}),
       false},
      {"the status query fails once",
       [](SetupWorld& m) {
         everything(m);
         // A healthy status asks for the service's state twice and the fault hits only the first
         // time. Row 2 is therefore missing, while row 3 still finds the service owning its pipe.
         m.world.services.faults.arm(memory::ServicesOp::kQueryStatus, 5);
       },
       rows_with({{2, kRunning}}, {kPrivateLine}), false},
      {"ProgramData elsewhere",
       [](SetupWorld& m) {
         everything(m);
         // The folders under C: are still there and private, but the report follows the variable.
         m.world.environment.set("ProgramData", "D:\\Data");
         private_spool(m, "D:\\Data");
       },
       rows_with({}, {detail("spool folder: D:\\Data\\Tavrel\\Spool (only SYSTEM and "
                             "Administrators)")}),
       true},
      {"a private data folder without its spool folder",
       [](SetupWorld& m) {
         everything(m);
         // The private data folder alone isn't enough for row 5. The text says the folder is made
         // when the service starts, not that others can use it.
         m.world.files.remove_directory("C:\\ProgramData\\Tavrel\\Spool");
       },
       rows_with({{5, kPrivate}}, {kAbsentLine}), false},
      {"the spool folder private in an open data folder",
       [](SetupWorld& m) {
         everything(m);
         // The spool folder's own descriptor stays private; only its parent is opened. With no
         // fallback there, row 5 is missing.
         m.world.security.set("C:\\ProgramData\\Tavrel", kUsersWrite);
       },
       rows_with({{5, kPrivate}}, {kOpenLine}), false},
      {"the first private fallback in listing order; look-alikes passed over",
       [](SetupWorld& m) {
         everything(m);
         // Opens the usual folder so that the search for a fallback takes place. The file, the
         // link and the open folder all carry the prefix and don't qualify; nor does the name in
         // lower case.
         m.world.security.set("C:\\ProgramData\\Tavrel\\Spool", kUsersWrite);
         m.world.files.add_file("C:\\ProgramData\\Tavrel-Spool-file");
         m.world.security.set("C:\\ProgramData\\Tavrel-Spool-file", kPrivateSddl);
         m.world.files.add_link("C:\\ProgramData\\Tavrel-Spool-link", /*to_file=*/false);
         m.world.security.set("C:\\ProgramData\\Tavrel-Spool-link", kPrivateSddl);
         folder(m, "C:\\ProgramData\\Tavrel-Spool-open", kUsersWrite);
         folder(m, "C:\\ProgramData\\tavrel-spool-lower");
         // The bare prefix with nothing after it is enough for a name, and this one is listed
         // before "second", so it is the one reported.
         folder(m, "C:\\ProgramData\\Tavrel-Spool-");
         folder(m, "C:\\ProgramData\\Tavrel-Spool-second");
       },
       rows_with({}, {fallback_line("C:\\ProgramData\\Tavrel-Spool-")}), true},
      {"an unreadable entry is passed over",
       [](SetupWorld& m) {
         everything(m);
         m.world.security.set("C:\\ProgramData\\Tavrel", kUsersWrite);
         folder(m, "C:\\ProgramData\\Tavrel-Spool-first");
         // One entry that can't be read must not end the search: "second" is still found after it.
         m.world.files.set_unreadable_entry("C:\\ProgramData\\Tavrel-Spool-first");
         folder(m, "C:\\ProgramData\\Tavrel-Spool-second");
       },
       rows_with({}, {fallback_line("C:\\ProgramData\\Tavrel-Spool-second")}), true},
      {"a base folder that can't be listed skips the search",
       [](SetupWorld& m) {
         everything(m);
         m.world.security.set("C:\\ProgramData\\Tavrel", kUsersWrite);
         folder(m, "C:\\ProgramData\\Tavrel-Spool-first");
         // A private fallback exists, but with the base folder unlistable it can't be found, so
         // the report falls back to saying that the usual folder is open.
         m.world.files.set_unlistable("C:\\ProgramData");
       },
       rows_with({{5, kPrivate}}, {kOpenLine}), false},
      {"the private spool folder wins over a fallback",
       [](SetupWorld& m) {
         everything(m);
         // The fallback is private too, but it isn't even mentioned while the usual folder is
         // private.
         folder(m, "C:\\ProgramData\\Tavrel-Spool-first");
       },
       rows_with({}, {kPrivateLine}), true},
      {"the setup program's own path unknown",
       [](SetupWorld& m) {
         everything(m);
         m.world.process.faults.arm(memory::ProcessOp::kProgramPath, 5);
       },
       rows_with({{6, kProgram}},
                 {detail("the setup program's own path couldn't be found, so its folder can't be "
                         "checked: injected failure (os error 5)"),
                  kPrivateLine}),
       false},
      {"users may change the service program's folder",
       [](SetupWorld& m) {
         everything(m);
         // Opens only the folder that holds the two programs; the files in it keep their private
         // descriptors. The finding names the folder, and it comes before the spool line.
         m.world.security.set(testing_support::kSetupFolder, kUsersWrite);
       },
       rows_with({{6, kProgram}},
                 {detail("C:\\Program Files\\Tavrel\\printer can be changed by Users (BU)"),
                  kPrivateLine}),
       false},
      {"one spooler piece missing",
       [](SetupWorld& m) {
         everything(m);
         m.world.spooler.drivers.clear();
         // Another port is still listed, so row 8 depends on the product's port and not on there
         // being some port. The printer stays and row 9 is OK without the driver and the port.
         m.world.spooler.ports = {"FILE:"};
       },
       rows_with({{7, kDriver}, {8, kPort}}, {kPrivateLine}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupWorld machine;
    c.arrange(machine);
    // Drops what arranging the machine may have put on the trail, so that the loop below judges
    // the command's own calls only.
    machine.trail.clear();
    // Words after "status" must change nothing.
    machine.world.process.line = u"tavrel-printer-setup.exe status ignored words";
    std::string out;
    std::string err;
    const int code = setup_main(machine.platform, [&](Stream stream, std::string_view bytes) {
      (stream == Stream::kOutput ? out : err) += bytes;
    });
    EXPECT_EQ(code, c.on_output ? 0 : 1);
    // The report ends in exactly one line feed, and the other stream must stay empty.
    EXPECT_EQ(c.on_output ? out : err, join(c.lines, "\n") + "\n");
    EXPECT_EQ(c.on_output ? err : out, "");
    // The handles of the services and the printer must be closed on the failing paths as well, so
    // this runs for each case.
    EXPECT_EQ(machine.world.services.open_handles(), 0);
    EXPECT_EQ(machine.world.spooler.open_printers(), 0);
    // Searches the recorded calls for words that stand for a change. "run " keeps its blank
    // because that is how the entries of started programs begin.
    for (const std::string& call : machine.trail) {
      // It only looks.
      for (const char* change : {"create", "config", "start", "stop", "delete", "purge", "run "}) {
        EXPECT_EQ(call.find(change), std::string::npos) << call;
      }
    }
  }
}

// Without the service manager there are no facts at all, so the error takes the place of the
// report instead of rows that would all read as missing.
TEST(StatusCommand, AManagerThatWontOpenGivesItsTextAloneAndNoRows) {
  SetupWorld machine;
  everything(machine);
  machine.world.services.faults.arm(memory::ServicesOp::kOpenManager, 5);
  const Result<StatusFacts> facts = gather_status(machine.platform);
  ASSERT_FALSE(facts);
  EXPECT_EQ(facts.error(), "the Service Control Manager: injected failure (os error 5)");
  // The first fault was spent by gather_status, so it is armed again for the call through status.
  machine.world.services.faults.arm(memory::ServicesOp::kOpenManager, 5);
  const CommandResult result = status(machine.platform);
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.text, "the Service Control Manager: injected failure (os error 5)");
  // The manager is opened before the pipe is looked at, so a failure there leaves the pipe
  // unprobed.
  EXPECT_EQ(machine.world.pipes.probes(), 0);
}

// Asking for no more than connect and query rights matters because a wider request could be
// refused to a user who may only look. The printer is likewise opened with access 0.
TEST(StatusCommand, AsksTheManagerForConnectAndQueryOnlyAndClosesTheServiceFirst) {
  SetupWorld machine;
  everything(machine);
  machine.trail.clear();
  ASSERT_TRUE(gather_status(machine.platform));
  // The full list fixes the order as well: two status queries on one open service, then the
  // service is closed before the manager it came from.
  EXPECT_EQ(machine.trail_of("scm "),
            (std::vector<std::string>{concat("scm open manager ", kScManagerConnect),
                                      concat("scm open TavrelPrint ", kServiceQueryStatus),
                                      "scm query TavrelPrint", "scm query TavrelPrint",
                                      "scm close TavrelPrint", "scm close manager"}));
  EXPECT_EQ(machine.trail_of("spooler open"), (std::vector<std::string>{"spooler open Tavrel 0"}));
}

// Probing is kept low because a probe connects to the pipe the service uses for printouts. One
// probe settles it when the service owns the pipe; a pipe held by another takes two with the
// service stopped and three with it running.
TEST(StatusCommand, ProbesThePipeOnceWhenOwnedTwiceWhenFreeAndThriceWhenHeld) {
  const struct {
    const char* name;
    std::function<void(SetupWorld&)> arrange;
    int probes;
  } cases[] = {
      {"owned by the running service", everything, 1},
      {"not installed, nobody holds it", [](SetupWorld&) {}, 1},
      {"installed and stopped, another holds it",
       [](SetupWorld& m) {
         // A service registered as stopped doesn't serve the pipe, so process 777 is its only
         // holder.
         m.register_print_service(kServiceStopped);
         m.world.pipes.serve(kPipePath, 777);
       },
       2},
      {"running, another holds it",
       [](SetupWorld& m) {
         m.register_print_service(kServiceRunning);
         // Takes the pipe over from kRunningPid while the service still reads as running, so the
         // ownership check finds the wrong process.
         m.world.pipes.serve(kPipePath, 777);
       },
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetupWorld machine;
    c.arrange(machine);
    // Counts from here, so probes made while arranging the machine wouldn't be charged to
    // gather_status.
    const int before = machine.world.pipes.probes();
    ASSERT_TRUE(gather_status(machine.platform));
    EXPECT_EQ(machine.world.pipes.probes() - before, c.probes);
  }
}

}  // namespace gathered
}  // namespace
}  // namespace tavrel
