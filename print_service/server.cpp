#include "print_service/server.h"

#include <memory>
#include <string>
#include <thread>

#include "base/text.h"
#include "platform/errors.h"
#include "print_service/connection.h"
#include "print_service/flags.h"
#include "print_service/printer.h"
#include "print_service/retention.h"
#include "shared/acl.h"
#include "shared/holder.h"
#include "shared/log.h"

namespace tavrel {
namespace {

// The pipe retry: ten 200 ms steps, about 2 s between attempts.
constexpr int kRetrySteps = 10;
constexpr uint32_t kRetryStepMs = 200;

void log_permission_warnings(Platform& platform) {
  const OsResult<std::string> program = platform.process->program_path();
  if (!program) return;
  // All paths are judged before anything is logged.
  for (const std::string& finding : who_can_change_program(platform, *program)) {
    log_message(platform,
                concat("WARNING: ", finding,
                       ". Whoever can change it can run a program with system rights. Run "
                       "Tavrel's installer again (it closes the folder to everyone but "
                       "administrators), or take away their right to write there."));
  }
}

std::string pipe_failure_message(Platform& platform, const OsError& error) {
  if (error.code == kErrorAccessDenied || error.code == kErrorPipeBusy) {
    return concat("another program already holds ", kPipePath, " (", describe_pipe_holder(platform),
                  "), so the ", kPrinterName,
                  " printer is paused and set to print to a file until the print service can "
                  "take the pipe back: find and end that program, or restart the computer");
  }
  return concat("the pipe couldn't be made (", error.text, "), so the ", kPrinterName,
                " printer is paused and set to print to a file until it can");
}

// Makes the product pipe, holding the printer after each failed attempt and
// retrying every 2 s. None when a stop was seen in the retry wait.
std::unique_ptr<PipeServer> make_pipe(Platform& platform, bool& failed_before) {
  const std::optional<std::string> sddl = std::string(kPipeSddl);
  for (;;) {
    auto made = platform.pipes->create_server(kPipePath, sddl);
    if (made) return std::move(*made);
    const OsError error = made.error();
    hold_printer(platform);
    if (!failed_before) {
      const std::string message = pipe_failure_message(platform, error);
      log_message(platform, message);
      report_event(platform, message);
      failed_before = true;
    }
    for (int step = 0; step < kRetrySteps; ++step) {
      if (stop_is_requested()) return nullptr;
      platform.clock->sleep_ms(kRetryStepMs);
    }
  }
}

// Serves connections one at a time until a stop is seen.
void accept_loop(Platform& platform, PipeServer& pipe, const ServiceWork& work) {
  for (;;) {
    if (stop_is_requested()) return;
    const OsStatus connected = pipe.connect();
    // The flag comes before the error code: the stop wake-up's own connection
    // may end the wait either way.
    if (stop_is_requested()) return;
    if (connected || connected.error().code == kErrorPipeConnected) work.serve(platform, pipe);
    pipe.disconnect();
  }
}

}  // namespace

ServiceWork service_work() {
  return ServiceWork{
      .serve = serve_connection, .prune_once = prune_spool_folder, .prune_loop = daily_prune_loop};
}

void run_print_service(Platform& platform, bool by_hand, const ServiceWork& work) {
  log_message(platform, by_hand ? "print service started by hand" : "print service started");
  log_permission_warnings(platform);

  bool failed_before = false;
  std::unique_ptr<PipeServer> pipe = make_pipe(platform, failed_before);
  if (!pipe) {
    log_message(platform, "print service stopped");  // the printer stays held
    return;
  }
  pipe_listening.store(true, std::memory_order_relaxed);

  // Detached: it ends by itself once it sees the stop flag. A thread that
  // can't be started throws, which ends the process.
  std::function<void()> prune = [loop = work.prune_loop, copy = platform]() mutable { loop(copy); };
  if (work.start_detached) {
    work.start_detached(std::move(prune));
  } else {
    std::thread(std::move(prune)).detach();
  }

  if (failed_before) log_message(platform, concat("the print service now holds ", kPipePath));
  restore_printer(platform);
  work.prune_once(platform);

  accept_loop(platform, *pipe, work);

  hold_printer(platform);
  pipe_listening.store(false, std::memory_order_relaxed);  // before the pipe goes
  pipe.reset();
  log_message(platform, "print service stopped");
}

}  // namespace tavrel
