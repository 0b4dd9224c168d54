#pragma once
// The status report: the facts gathered from the service manager, the pipe,
// the spool folder, the program's permissions and the spooler, and the text
// of nine check rows and their detail lines made from them.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/platform.h"
#include "printer_setup/setup.h"
#include "shared/fallback.h"
#include "shared/privacy.h"

namespace tavrel {

// One row of the report: a fixed label and whether its check passed.
struct StatusCheck {
  std::string_view label;
  bool ok = false;
};

inline constexpr size_t kStatusRows = 9;

// Where the spool folder stands, judged by the print service's own rule.
struct SpoolFacts {
  std::string spool_folder;             // %ProgramData%\Tavrel\Spool as built
  bool is_private = false;              // the data folder and the spool folder both
  std::optional<std::string> fallback;  // the private fallback found, if any
  PathKind kind = PathKind::Missing;    // what stands at spool_folder
};

// What the checks found.
struct StatusFacts {
  bool service_installed = false;  // the service opened for a status query
  bool service_running = false;    // its status query gave RUNNING
  bool service_owns_pipe = false;
  // Another process serves the product pipe (a probe found a server process
  // while the service doesn't own it), and its description.
  bool pipe_held_by_other = false;
  std::string pipe_holder;
  SpoolFacts spool;
  // The permission findings for the print service's program and its folders.
  std::vector<std::string> program_findings;
  bool pdf_driver = false;
  bool port = false;
  bool printer = false;
};

// The nine rows in report order.
std::array<StatusCheck, kStatusRows> status_checks(const StatusFacts& facts);

// The spool line's text, after "spool folder: ": the spool folder private,
// else a private fallback in use, else open to others or not there yet.
std::string spool_text(const SpoolFacts& spool);

struct StatusReport {
  std::string text;  // lines joined by LF, none after the last
  bool all_ok = false;
};

// The whole report: the row lines, then the detail lines.
StatusReport render_status(const StatusFacts& facts);

// The finding that stands for the program's permissions when the setup
// program's own path can't be had, so that the row fails closed.
std::string unknown_program_finding(std::string_view os_error_text);

// Where the spool folder stands: under "ProgramData" (C:\ProgramData when
// unset), the data and spool folders judged by the print service's own
// privacy rule, else the first private fallback in listing order.
SpoolFacts gather_spool_facts(Platform& platform);

// Every fact of the report, looked at once and nothing changed; only a
// manager that can't be opened fails ("the Service Control Manager: ...").
// Every handle is closed when this returns.
[[nodiscard]] Result<StatusFacts> gather_status(Platform& platform);

// The status command: the report as the result when all nine rows pass,
// as the error otherwise; open_scm's text alone when the manager won't open.
CommandResult status(Platform& platform);

}  // namespace tavrel
