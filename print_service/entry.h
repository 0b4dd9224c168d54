#pragma once
// The front of the print service: service or console run, the service entry
// with its status reports, and the control handler.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "print_service/server.h"

namespace tavrel {

inline constexpr const char* kServiceName = "TavrelPrint";

// After a missed stop wake-up (the instance between a disconnect and the next
// wait), the handler tries again this often while the pipe is still up:
// bounded, so that a long printout being received can't hold the handler.
inline constexpr int kWakeUpRetries = 10;
inline constexpr uint32_t kWakeUpRetryMs = 100;

// True when an argument, the program path included, is exactly "--console".
bool has_console_argument(const std::vector<std::u16string>& arguments);

// The program's entry: restricts the DLL search, then runs the service body
// by hand ("--console") or under the service dispatcher. Returns the exit
// code: 0 after a run, 1 when the dispatcher could not start.
int print_service_main(Platform& platform, const ServiceWork& work);

// The dispatcher's service entry: registers the handler, reports RUNNING,
// runs the body and reports STOPPED. Returns at once, reporting nothing, when
// the handler can't be registered.
void service_main(Platform& platform, const ServiceWork& work);

// The control handler: STOP and SHUTDOWN report STOP_PENDING, set the stop
// flag and wake the waiting accept (0); INTERROGATE gives 0 with no report;
// anything else 120.
uint32_t service_control_handler(Platform& platform, uint32_t control);

// The notice for a start by hand without "--console", on standard error.
void print_usage_hint();

}  // namespace tavrel
