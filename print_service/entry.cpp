#include "print_service/entry.h"

#include <cstdio>

#include "base/commandline.h"
#include "platform/errors.h"
#include "print_service/flags.h"
#include "shared/holder.h"

namespace tavrel {
namespace {

// Opens the pipe once as a client so that a waiting accept ends; while the
// pipe stays up, tries again a bounded number of times, since a wake-up that
// falls between a disconnect and the next wait finds nobody listening.
void wake_accept(Platform& platform) {
  if (!pipe_listening.load(std::memory_order_relaxed)) return;
  platform.pipes->knock(kPipePath, kPipeClientIdentifyOnly);
  for (int retry = 0; retry < kWakeUpRetries; ++retry) {
    platform.clock->sleep_ms(kWakeUpRetryMs);
    if (!pipe_listening.load(std::memory_order_relaxed)) return;  // the stop steps have begun
    platform.pipes->knock(kPipePath, kPipeClientIdentifyOnly);
  }
}

}  // namespace

bool has_console_argument(const std::vector<std::u16string>& arguments) {
  for (const std::u16string& argument : arguments) {
    if (argument == u"--console") return true;
  }
  return false;
}

int print_service_main(Platform& platform, const ServiceWork& work) {
  platform.process->restrict_dll_search();
  // An empty line counts as the program's own path, which is never "--console".
  if (has_console_argument(split_command_line(platform.process->command_line()))) {
    run_print_service(platform, /*by_hand=*/true, work);
    return 0;
  }
  if (platform.dispatcher->run(kServiceName,
                               [&platform, &work] { service_main(platform, work); })) {
    return 0;
  }
  print_usage_hint();
  return 1;
}

void service_main(Platform& platform, const ServiceWork& work) {
  const bool registered = platform.dispatcher->register_handler(
      kServiceName,
      [&platform](uint32_t control) { return service_control_handler(platform, control); });
  if (!registered) return;
  platform.dispatcher->report(ServiceReport::kRunning);
  run_print_service(platform, /*by_hand=*/false, work);
  platform.dispatcher->report(ServiceReport::kStopped);
}

uint32_t service_control_handler(Platform& platform, uint32_t control) {
  switch (control) {
    case kServiceControlStop:
    case kServiceControlShutdown:
      platform.dispatcher->report(ServiceReport::kStopPending);
      stop_requested.store(true, std::memory_order_relaxed);
      wake_accept(platform);
      return 0;
    case kServiceControlInterrogate:
      return 0;
    default:
      return kErrorCallNotImplemented;
  }
}

void print_usage_hint() {
  // A closed standard error makes this fail; there is nowhere else to say it.
  std::fputs("This is the Tavrel Print Service: Windows starts it. (--console runs it by hand.)\n",
             stderr);
}

}  // namespace tavrel
