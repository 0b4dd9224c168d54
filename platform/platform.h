#pragma once
// The whole platform as one set of areas. Each member is one area; a test
// program may take Win32 for some areas and in-memory ones for the rest. The
// areas are owned elsewhere and outlive the Platform value.

#include "platform/clock.h"
#include "platform/dispatcher.h"
#include "platform/environment.h"
#include "platform/eventlog.h"
#include "platform/files.h"
#include "platform/jobs.h"
#include "platform/pipes.h"
#include "platform/printer.h"
#include "platform/processes.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/security.h"
#include "platform/services.h"
#include "platform/sessions.h"
#include "platform/spawn.h"
#include "platform/spooler.h"
#include "platform/tokens.h"

namespace tavrel {

struct Platform {
  FileSecurity* security = nullptr;
  Files* files = nullptr;
  Processes* processes = nullptr;
  Pipes* pipes = nullptr;
  Clock* clock = nullptr;
  Random* random = nullptr;
  Environment* environment = nullptr;
  EventLog* eventlog = nullptr;
  Sessions* sessions = nullptr;
  Tokens* tokens = nullptr;
  Registry* registry = nullptr;
  Spawn* spawn = nullptr;
  ServiceManager* services = nullptr;
  ThreadTokens* thread_tokens = nullptr;
  PrinterJobs* jobs = nullptr;
  ServiceDispatcher* dispatcher = nullptr;
  PrinterControl* printer_control = nullptr;
  Spooler* spooler = nullptr;
};

}  // namespace tavrel
