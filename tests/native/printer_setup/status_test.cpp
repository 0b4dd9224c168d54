#include "printer_setup/status.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

constexpr const char* kSpool = "C:\\ProgramData\\Tavrel\\Spool";
constexpr const char* kFallback = "C:\\ProgramData\\Tavrel-Spool-00112233445566778899aabb";

// Everything in place.
StatusFacts healthy() {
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

std::string ok(const char* label) { return std::string("OK       ") + label; }
std::string missing(const char* label) { return std::string("MISSING  ") + label; }

constexpr const char* kInstalled = "Tavrel Print Service installed";
constexpr const char* kRunning = "Tavrel Print Service running";
constexpr const char* kOwnPipe = "its pipe is the service's own";
constexpr const char* kPipeFree = "nothing else holds its pipe";
constexpr const char* kPrivate = "its spool folder is private";
constexpr const char* kProgram = "only administrators can change its program and Tavrel's folder";
constexpr const char* kDriver = "Microsoft Print To PDF driver";
constexpr const char* kPort = "Tavrel port";
constexpr const char* kPrinter = "Tavrel printer";

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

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
  for (int row : {7, 8, 9}) {
    StatusFacts f = healthy();
    std::vector<std::string> want = {ok(kInstalled), ok(kRunning), ok(kOwnPipe), ok(kPipeFree),
                                     ok(kPrivate),   ok(kProgram), ok(kDriver),  ok(kPort),
                                     ok(kPrinter),   private_line};
    if (row == 7) f.pdf_driver = false, want[6] = missing(kDriver);
    if (row == 8) f.port = false, want[7] = missing(kPort);
    if (row == 9) f.printer = false, want[8] = missing(kPrinter);
    cases.push_back({"one spooler row missing", f, want, false});
  }

  for (const Case& c : cases) {
    const StatusReport report = render_status(c.facts);
    EXPECT_EQ(report.text, joined(c.want)) << c.name;
    EXPECT_EQ(report.all_ok, c.all_ok) << c.name;
    EXPECT_FALSE(report.text.ends_with("\n")) << c.name;
    EXPECT_EQ(report.text.find('\r'), std::string::npos) << c.name;
  }
}

TEST(StatusReport, RowsKeepTheirOrderAndEveryLabelStartsInTheTenthColumn) {
  StatusFacts f = healthy();
  f.port = false;
  const auto rows = status_checks(f);
  const std::vector<std::string_view> labels = {kInstalled, kRunning, kOwnPipe, kPipeFree, kPrivate,
                                                kProgram,   kDriver,  kPort,    kPrinter};
  ASSERT_EQ(rows.size(), labels.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].label, labels[i]);
    EXPECT_EQ(rows[i].ok, i != 7) << i;
  }
  const std::string text = render_status(f).text;
  size_t start = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    EXPECT_EQ(line.substr(9), labels[i]) << line;
    EXPECT_EQ(line.substr(7, 2), "  ") << line;
    start = end + 1;
  }
}

}  // namespace
}  // namespace tavrel
