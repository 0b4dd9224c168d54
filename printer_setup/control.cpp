/*
 * Drives the print service through Service Control Manager handles and waits, on the steady clock,
 * for what it asked for. Both waits use one poller, which queries the service afresh at each turn
 * instead of trusting that a request took effect. Ready means more than running: the process id
 * the manager reports must also be the one serving the product pipe. Opened handles pass to the
 * caller as unique_ptr and close when it lets go of them.
 */
#include "printer_setup/control.h"

#include "base/path.h"
#include "base/text.h"
#include "shared/holder.h"

namespace tavrel {
namespace {

// Polls `test` until it holds or the wait is over.
template <class Test>
bool poll_until(Platform& platform, Test test) {
  const uint64_t start = platform.clock->steady_ms();
  for (;;) {
    // The time is looked at before the test, so a test that turns true during the last pause still
    // counts as too late. With 200 ms pauses in 20000 ms, about 100 tests fit at most.
    if (platform.clock->steady_ms() - start >= kServiceWaitMs) return false;
    if (test()) return true;
    platform.clock->sleep_ms(kServicePollMs);
  }
}

}  // namespace

FailureActions print_service_failure_actions() {
  // The reset period is in seconds, the delays beside the actions in milliseconds.
  return FailureActions{/*reset_period_s=*/86400,
                        {{kScActionRestart, 5000}, {kScActionRestart, 30000}, {kScActionNone, 0}}};
}

std::string service_command_line(const std::string& program_path) {
  // Without the quotes, a path with a blank, as under C:\Program Files, could be split at the
  // blank when Windows starts the service.
  return concat("\"", program_path, "\"");
}

Result<std::unique_ptr<OpenedServiceManager>> open_scm(Platform& platform, uint32_t access) {
  auto manager = platform.services->open_manager(access);
  if (!manager) return failure(concat("the Service Control Manager: ", manager.error().text));
  return std::move(*manager);
}

std::unique_ptr<Service> open_print_service(OpenedServiceManager& manager, uint32_t access) {
  auto service = manager.open_service(kPrintServiceName, access);
  if (!service) return nullptr;
  return std::move(*service);
}

Status stop_print_service(Platform& platform) {
  auto manager = open_scm(platform, kScManagerAllAccess);
  if (!manager) return failure(manager.error());
  // Declared after the manager, so it is closed first.
  std::unique_ptr<Service> service = open_print_service(**manager, kServiceAllAccess);
  if (!service) return {};
  const auto status = service->query_status();
  // Only a status that was read and says stopped ends here; a failed query goes on to the stop
  // control and the wait.
  if (status && status->state == kServiceStopped) return {};
  // Whether the control was taken is seen from the state.
  (void)service->control_stop();
  if (!wait_service_state(platform, *service, kServiceStopped)) {
    return failure("the Tavrel Print Service didn't stop");
  }
  return {};
}

bool wait_service_state(Platform& platform, Service& service, uint32_t state) {
  return poll_until(platform, [&] {
    // A failed query counts as "not yet", so a passing error costs one turn and doesn't end the
    // wait.
    const auto status = service.query_status();
    return status && status->state == state;
  });
}

bool service_owns_pipe(Platform& platform, Service& service) {
  const auto status = service.query_status();
  // The process id is compared only for a running service with a nonzero id; otherwise the pipe
  // isn't probed at all.
  if (!status || status->state != kServiceRunning || status->pid == 0) return false;
  const std::optional<uint32_t> server = pipe_server_pid(platform);
  return server && *server == status->pid;
}

Status wait_for_service_pipe(Platform& platform, Service& service) {
  if (poll_until(platform, [&] { return service_owns_pipe(platform, service); })) return {};
  if (pipe_server_pid(platform)) return failure(pipe_held_text(describe_pipe_holder(platform)));
  return failure(pipe_not_opened_text());
}

std::string pipe_held_text(std::string_view holder) {
  const std::string gap(33, ' ');
  return concat("The Tavrel printer wasn't added: another program holds its pipe, ", kPipePath, gap,
                "(", holder,
                "), so printouts would go to that program. End it (or restart the computer),", gap,
                "then run Tavrel's installer again.");
}

std::string pipe_not_opened_text() {
  return concat("The Tavrel printer wasn't added: the Tavrel Print Service didn't open its pipe",
                std::string(22, ' '),
                "(see %ProgramData%\\Tavrel\\Spool\\printer.log, or Windows' Application event "
                "log).");
}

std::string service_exe_path(std::string_view path) {
  size_t start = path.find_last_of("\\/");
  start = start == std::string_view::npos ? 0 : start + 1;
  // "C:name" is a name on the drive's current folder.
  if (start == 0 && path.size() >= 2 && path[1] == ':') start = 2;
  // "C:\Tavrel\setup.exe" gives start 10 and last "setup.exe", so the result is
  // "C:\Tavrel\tavrel-print-service.exe". "C:\Tavrel\.." ends in no file name, so the whole path
  // is kept and a backslash and the name are added.
  const std::string_view last = path.substr(start);
  if (last.empty() || last == "." || last == "..") {
    std::string folder(path);
    const bool bare_drive = folder.size() == 2 && folder[1] == ':';
    // A backslash after a bare "C:" would turn the drive's current folder into its root, and one
    // after an empty path would do the same for the current drive.
    if (!folder.empty() && !is_path_separator(folder.back()) && !bare_drive) folder += '\\';
    return folder + kServiceProgramName;
  }
  return concat(path.substr(0, start), kServiceProgramName);
}

}  // namespace tavrel
