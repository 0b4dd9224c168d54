/*
 * Holds one in-memory object for each area and joins those that depend on one another, so that a
 * test gets a consistent whole from a single value. The constructor makes the links, and
 * platform() then hands the same objects out as pointers to their interfaces. Changes made through
 * either route are therefore seen by both.
 */
#pragma once
// Every area in memory, for native tests and for the areas Wine can't run.

#include "platform/memory/clock.h"
#include "platform/memory/dispatcher.h"
#include "platform/memory/environment.h"
#include "platform/memory/eventlog.h"
#include "platform/memory/files.h"
#include "platform/memory/jobs.h"
#include "platform/memory/pipes.h"
#include "platform/memory/printer.h"
#include "platform/memory/processes.h"
#include "platform/memory/random.h"
#include "platform/memory/registry.h"
#include "platform/memory/security.h"
#include "platform/memory/services.h"
#include "platform/memory/sessions.h"
#include "platform/memory/spawn.h"
#include "platform/memory/spooler.h"
#include "platform/memory/tokens.h"
#include "platform/platform.h"

namespace tavrel::memory {

struct World {
  // Files take their security, time and acting user from the sibling areas, and pipes share the
  // thread's identity. The lambdas read the clock and tokens at each call, so later changes to
  // those count.
  World() {
    files.security = &security;
    files.now = [this] { return clock.now_filetime(); };
    files.actor = [this] { return tokens.acting_as(); };
    pipes.thread_tokens = &thread_tokens;
  }
  // The links above point into this very object; a copy would still refer to the first one's
  // members.
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  MemoryFileSecurity security;
  MemoryFiles files;
  MemoryProcesses processes;
  MemoryPipes pipes;
  MemoryClock clock;
  MemoryRandom random;
  MemoryEnvironment environment;
  MemoryEventLog eventlog;
  MemorySessions sessions;
  MemoryTokens tokens;
  MemoryRegistry registry;
  MemorySpawn spawn;
  MemoryServiceManager services;
  MemoryThreadTokens thread_tokens;
  MemoryPrinterJobs jobs;
  MemoryDispatcher dispatcher;
  MemoryPrinterControl printer_control;
  MemorySpooler spooler;

  // Every area of this world.
  Platform platform() {
    // Carries bare pointers, so the World must outlive every Platform taken from it.
    Platform p;
    p.security = &security;
    p.files = &files;
    p.processes = &processes;
    p.pipes = &pipes;
    p.clock = &clock;
    p.random = &random;
    p.environment = &environment;
    p.eventlog = &eventlog;
    p.sessions = &sessions;
    p.tokens = &tokens;
    p.registry = &registry;
    p.spawn = &spawn;
    p.services = &services;
    p.thread_tokens = &thread_tokens;
    p.jobs = &jobs;
    p.dispatcher = &dispatcher;
    p.printer_control = &printer_control;
    p.spooler = &spooler;
    return p;
  }
};

}  // namespace tavrel::memory
