#pragma once
// Every area in memory, for native tests and for the areas Wine can't run.

#include "platform/memory/clock.h"
#include "platform/memory/files.h"
#include "platform/memory/pipes.h"
#include "platform/memory/processes.h"
#include "platform/memory/security.h"
#include "platform/platform.h"

namespace tavrel::memory {

struct World {
  World() {
    files.security = &security;
    files.now = [this] { return clock.now_filetime(); };
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  MemoryFileSecurity security;
  MemoryFiles files;
  MemoryProcesses processes;
  MemoryPipes pipes;
  MemoryClock clock;

  // Every area of this world.
  Platform platform() {
    Platform p;
    p.security = &security;
    p.files = &files;
    p.processes = &processes;
    p.pipes = &pipes;
    p.clock = &clock;
    return p;
  }
};

}  // namespace tavrel::memory
