#pragma once
// The body of the print service: it makes and owns the product pipe, keeps
// the product printer held while it can't, and serves one connection at a
// time until a stop is requested.

#include <functional>

#include "platform/platform.h"

namespace tavrel {

// The product pipe's security: SYSTEM and Administrators all access,
// Everyone read, write and delete; no owner, group or protection.
inline constexpr const char* kPipeSddl = "D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;GRGWSD;;;WD)";

// Steps of the body that come from elsewhere: the service's own are
// service_work(); tests give theirs.
struct ServiceWork {
  // Reads, checks, keeps and delivers or holds the printout of one connected
  // client; catches its own internal failures.
  std::function<void(Platform&, PipeServer&)> serve;
  // One pass over the spool folder.
  std::function<void(Platform&)> prune_once;
  // The prune thread's body; it ends by itself once it sees the stop flag.
  std::function<void(Platform&)> prune_loop;
  // Starts a detached thread with `body` (unset: a std::thread). A thread
  // that can't be started throws, and nothing catches it: the process ends.
  std::function<void(std::function<void()> body)> start_detached;
};

// The service's own steps (connection handling and retention).
ServiceWork service_work();

// Runs the service body; returns once a stop was requested and the stop
// steps are done (or at once from the pipe retry wait). `by_hand` marks a
// console run in the start line. The prune thread gets a copy of `platform`,
// whose areas must outlive the process's threads.
void run_print_service(Platform& platform, bool by_hand, const ServiceWork& work);

}  // namespace tavrel
