#pragma once
// Every area in memory, for native tests and for the areas Wine can't run.

#include "platform/memory/clock.h"
#include "platform/memory/dispatcher.h"
#include "platform/memory/environment.h"
#include "platform/memory/eventlog.h"
#include "platform/memory/files.h"
#include "platform/memory/identity.h"
#include "platform/memory/pipes.h"
#include "platform/memory/process.h"
#include "platform/memory/processes.h"
#include "platform/memory/random.h"
#include "platform/memory/registry.h"
#include "platform/memory/security.h"
#include "platform/memory/services.h"
#include "platform/memory/sessions.h"
#include "platform/memory/spooler.h"
#include "platform/platform.h"

namespace tavrel::memory {

struct World {
  World() {
    files.security = &security;
    files.now = [this] { return clock.now_filetime(); };
    files.actor = [this] { return identity.acting_as(); };
    processes.actor = [this] { return identity.acting_as(); };
    // This process's start-up calls join the dispatcher's trail, so that a
    // test sees them in order with the service's own.
    process.on_call = [this](const std::string& call) { dispatcher.record(call); };
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  MemoryIdentity identity;
  MemorySessions sessions;
  MemoryThisProcess process;
  MemoryProcesses processes;
  MemoryServiceManager services;
  MemoryDispatcher dispatcher;
  MemorySpooler spooler;
  MemoryFiles files;
  MemoryFileSecurity security;
  MemoryPipes pipes;
  MemoryRegistry registry;
  MemoryEventLog eventlog;
  MemoryClock clock;
  MemoryRandom random;
  MemoryEnvironment environment;

  // Every area of this world.
  Platform platform() {
    Platform p;
    p.identity = &identity;
    p.sessions = &sessions;
    p.process = &process;
    p.processes = &processes;
    p.services = &services;
    p.dispatcher = &dispatcher;
    p.spooler = &spooler;
    p.files = &files;
    p.security = &security;
    p.pipes = &pipes;
    p.registry = &registry;
    p.eventlog = &eventlog;
    p.clock = &clock;
    p.random = &random;
    p.environment = &environment;
    return p;
  }
};

}  // namespace tavrel::memory
