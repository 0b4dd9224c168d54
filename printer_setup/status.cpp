#include "printer_setup/status.h"

#include "base/text.h"
#include "shared/holder.h"

namespace tavrel {
namespace {

constexpr std::string_view kOk = "OK     ";
constexpr std::string_view kMissing = "MISSING";
constexpr std::string_view kDetailIndent = "         ";  // under the labels

bool spool_private(const SpoolFacts& spool) { return spool.is_private || spool.fallback; }

}  // namespace

std::array<StatusCheck, kStatusRows> status_checks(const StatusFacts& facts) {
  const bool owns_pipe = facts.service_installed && facts.service_owns_pipe;
  return {{
      {"Tavrel Print Service installed", facts.service_installed},
      {"Tavrel Print Service running", facts.service_installed && facts.service_running},
      {"its pipe is the service's own", owns_pipe},
      {"nothing else holds its pipe", owns_pipe || !facts.pipe_held_by_other},
      {"its spool folder is private", spool_private(facts.spool)},
      {"only administrators can change its program and Tavrel's folder",
       facts.program_findings.empty()},
      {"Microsoft Print To PDF driver", facts.pdf_driver},
      {"Tavrel port", facts.port},
      {"Tavrel printer", facts.printer},
  }};
}

std::string spool_text(const SpoolFacts& spool) {
  if (spool.is_private) return concat(spool.spool_folder, " (only SYSTEM and Administrators)");
  if (spool.fallback) {
    return concat(*spool.fallback, " (only SYSTEM and Administrators; ", spool.spool_folder,
                  " isn't, so it isn't used)");
  }
  if (spool.kind == PathKind::Missing) {
    return concat(spool.spool_folder, " isn't there yet (made when the service starts)");
  }
  return concat(spool.spool_folder,
                " can be used by others than SYSTEM and Administrators; the service uses it only "
                "once it is made private");
}

StatusReport render_status(const StatusFacts& facts) {
  const std::array<StatusCheck, kStatusRows> rows = status_checks(facts);
  StatusReport report;
  report.all_ok = true;
  auto add_line = [&report](std::string_view a, std::string_view b, std::string_view c) {
    if (!report.text.empty()) report.text += '\n';
    report.text += a;
    report.text += b;
    report.text += c;
  };
  for (const StatusCheck& row : rows) {
    add_line(row.ok ? kOk : kMissing, "  ", row.label);
    report.all_ok = report.all_ok && row.ok;
  }
  for (const std::string& finding : facts.program_findings) add_line(kDetailIndent, finding, "");
  if (!rows[3].ok) {
    add_line(kDetailIndent, concat(kPipePath, " is held by ", facts.pipe_holder), "");
  }
  add_line(kDetailIndent, "spool folder: ", spool_text(facts.spool));
  return report;
}

std::string unknown_program_finding(std::string_view os_error_text) {
  return concat("the setup program's own path couldn't be found, so its folder can't be checked: ",
                os_error_text);
}

}  // namespace tavrel
