#pragma once
// The setup program's service control: the manager, the print service's
// registration values, stopping it, waiting for a state or for its pipe, and
// finding its program.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/platform.h"

namespace tavrel {

inline constexpr const char* kPrintServiceName = "TavrelPrint";
inline constexpr const char* kPrintServiceDisplayName = "Tavrel Print Service";
inline constexpr const char* kPrintServiceDescription =
    "Receives what is printed to the Tavrel printer and opens it in Tavrel for the person who "
    "printed it.";
inline constexpr const char* kServiceProgramName = "tavrel-print-service.exe";

// Every wait ends once this much has passed on the steady clock; queries are
// this far apart.
inline constexpr uint64_t kServiceWaitMs = 20000;
inline constexpr uint32_t kServicePollMs = 200;

// Restart after 5 s, then after 30 s, then nothing; the count starts again
// after a day.
FailureActions print_service_failure_actions();

// The service's command line: the program's path between double quotes.
std::string service_command_line(const std::string& program_path);

// The manager opened with `access`, or "the Service Control Manager: <OS
// error text>".
[[nodiscard]] Result<std::unique_ptr<OpenedServiceManager>> open_scm(Platform& platform,
                                                                     uint32_t access);

// The print service opened with `access`; null when it didn't open, for
// whatever reason (callers take that for a service that isn't registered).
std::unique_ptr<Service> open_print_service(OpenedServiceManager& manager, uint32_t access);

// Stops the print service when it is registered and not stopped: one stop
// control, then up to 20 s for STOPPED. An absent service counts as stopped.
// Fails with open_scm's text or "the Tavrel Print Service didn't stop".
[[nodiscard]] Status stop_print_service(Platform& platform);

// True when a status query shows `state` within 20 s: the first query at
// once, then one every 200 ms, none once the time is over.
bool wait_service_state(Platform& platform, Service& service, uint32_t state);

// True when the service runs with a process id and that process serves the
// product pipe (one pipe probe, which the service logs as a refused client).
bool service_owns_pipe(Platform& platform, Service& service);

// Waits like wait_service_state until service_owns_pipe; then one last probe
// tells which of the two failure texts it is.
[[nodiscard]] Status wait_for_service_pipe(Platform& platform, Service& service);

// The failure texts of wait_for_service_pipe.
std::string pipe_held_text(std::string_view holder);
std::string pipe_not_opened_text();

// The path with its last component replaced by tavrel-print-service.exe
// (appended when the path has no last name).
std::string service_exe_path(std::string_view path);

}  // namespace tavrel
