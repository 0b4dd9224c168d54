/*
 * Answers the status command in two halves: gather_status asks the system for the facts, and
 * render_status turns them into text without touching the platform. The status function joins the
 * two and hands back the same report as a success when every row passed, or as a failure when one
 * didn't. A status query that fails or a program path that can't be found shows up as a failed
 * row, so the report still comes out.
 */
#include "printer_setup/status.h"

#include "base/text.h"
#include "printer_setup/control.h"
#include "printer_setup/spooler.h"
#include "shared/acl.h"
#include "shared/holder.h"
#include "shared/spool.h"

namespace tavrel {
namespace {

// Both labels are seven characters wide; with the two blanks render_status puts after them they
// make the nine columns of kDetailIndent, so the three have to change together.
constexpr std::string_view kOk = "OK     ";
constexpr std::string_view kMissing = "MISSING";
constexpr std::string_view kDetailIndent = "         ";  // under the labels

// A fallback counts as much as the spool folder itself, since gather_spool_facts records one only
// after it passed the same privacy check.
bool spool_private(const SpoolFacts& spool) { return spool.is_private || spool.fallback; }

}  // namespace

// The order is relied on: render_status picks the row about other pipe holders by its index, 3.
std::array<StatusCheck, kStatusRows> status_checks(const StatusFacts& facts) {
  // With no service and no pipe server, row 2 fails for want of an owner while row 3 still passes.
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

// The fallback is tested before kind, so a missing spool folder with a private fallback beside it
// is described through the fallback.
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
  // The line break goes in front of a line, and only once there is text, which is how the report
  // ends without one.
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
  // This row fails only when pipe_held_by_other is set, the same condition under which
  // gather_status looks up pipe_holder.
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

SpoolFacts gather_spool_facts(Platform& platform) {
  // The print service's own names and rule.
  const auto [program_data, data_folder, spool_folder] = spool_folder_names(platform);
  const PrivateFolderPolicy policy;
  SpoolFacts spool;
  spool.spool_folder = spool_folder;
  // Both levels must pass, because rights over the data folder can be enough to replace the spool
  // folder inside it.
  spool.is_private = is_private_folder(platform, data_folder, policy.trustees) &&
                     is_private_folder(platform, spool.spool_folder, policy.trustees);
  if (spool.is_private) {
    spool.kind = PathKind::Directory;
    return spool;
  }
  // A base folder that can't be listed only skips the search.
  if (auto listing = platform.files->open_listing(program_data)) {
    DirEntry entry;
    // An unreadable step skips that entry and goes on. A matching name alone proves nothing; the
    // first folder that also passes the privacy check ends the search.
    for (ListStep step; (step = (*listing)->next(entry)) != ListStep::End;) {
      if (step == ListStep::Unreadable || !is_fallback_name(entry.name)) continue;
      std::string path = join_path(program_data, entry.name);
      if (is_private_folder(platform, path, policy.trustees)) {
        spool.fallback = std::move(path);
        break;
      }
    }
  }
  // Needed only when the folder isn't private: it lets spool_text tell a folder not made yet from
  // one open to others.
  spool.kind = path_kind(platform, spool.spool_folder);
  return spool;
}

Result<StatusFacts> gather_status(Platform& platform) {
  auto manager = open_scm(platform, kScManagerConnect);
  if (!manager) return failure(manager.error());
  StatusFacts facts;
  // Declared after the manager, so it is closed first.
  std::unique_ptr<Service> service = open_print_service(**manager, kServiceQueryStatus);
  facts.service_installed = service != nullptr;
  if (service) {
    const auto state = service->query_status();
    // A query that fails reads as not running.
    facts.service_running = state && state->state == kServiceRunning;
    facts.service_owns_pipe = service_owns_pipe(platform, *service);
  }
  // Skipped when the service owns the pipe, as the server found would then be the service itself.
  if (!facts.service_owns_pipe) facts.pipe_held_by_other = pipe_server_pid(platform).has_value();

  facts.spool = gather_spool_facts(platform);

  // The program beside this one, whatever the service is registered with.
  // When this program's own path is unknown, so is the answer: a finding.
  if (auto own_path = platform.process->program_path()) {
    facts.program_findings = who_can_change_program(platform, service_exe_path(*own_path));
  } else {
    // Any finding makes the list non-empty, and that alone fails the permissions row.
    facts.program_findings = {unknown_program_finding(own_path.error().text)};
  }

  facts.pdf_driver = pdf_driver_installed(platform);
  facts.port = port_exists(platform, kProductPort);
  facts.printer = open_printer_with_access(platform, 0) != nullptr;  // closed at once

  // A probe of its own: the holder may have gone since the one above.
  if (facts.pipe_held_by_other) facts.pipe_holder = describe_pipe_holder(platform);
  return facts;
}

CommandResult status(Platform& platform) {
  const Result<StatusFacts> facts = gather_status(platform);
  if (!facts) return failed(facts.error());
  StatusReport report = render_status(*facts);
  return report.all_ok ? succeeded(std::move(report.text)) : failed(std::move(report.text));
}

}  // namespace tavrel
