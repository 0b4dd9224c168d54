#pragma once
// The whole platform as one set of areas. Each member is one area; a test
// program may take Win32 for some areas and in-memory ones for the rest. The
// areas are owned elsewhere and outlive the Platform value.

#include "platform/clock.h"
#include "platform/dispatcher.h"
#include "platform/environment.h"
#include "platform/eventlog.h"
#include "platform/files.h"
#include "platform/identity.h"
#include "platform/pipes.h"
#include "platform/process.h"
#include "platform/processes.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/security.h"
#include "platform/services.h"
#include "platform/sessions.h"
#include "platform/spooler.h"

namespace tavrel {

struct Platform {
  Identity* identity = nullptr;
  Sessions* sessions = nullptr;
  ThisProcess* process = nullptr;
  Processes* processes = nullptr;
  ServiceManager* services = nullptr;
  ServiceDispatcher* dispatcher = nullptr;
  Spooler* spooler = nullptr;
  Files* files = nullptr;
  FileSecurity* security = nullptr;
  Pipes* pipes = nullptr;
  Registry* registry = nullptr;
  EventLog* eventlog = nullptr;
  Clock* clock = nullptr;
  Random* random = nullptr;
  Environment* environment = nullptr;
};

}  // namespace tavrel
