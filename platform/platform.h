#pragma once
// The whole platform as one set of areas. Each member is one area; a test
// program may take Win32 for some areas and in-memory ones for the rest. The
// areas are owned elsewhere and outlive the Platform value.

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/pipes.h"
#include "platform/processes.h"
#include "platform/security.h"

namespace tavrel {

struct Platform {
  FileSecurity* security = nullptr;
  Files* files = nullptr;
  Processes* processes = nullptr;
  Pipes* pipes = nullptr;
  Clock* clock = nullptr;
};

}  // namespace tavrel
