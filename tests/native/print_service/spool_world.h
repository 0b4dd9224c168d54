#pragma once
// An in-memory world for the print service's connection tests: a spool
// folder that can be made private, the spooler running, and the log read
// back line by line.

#include <string>
#include <vector>

#include <mutex>

#include "base/path.h"
#include "platform/memory/world.h"
#include "print_service/flags.h"
#include "shared/log.h"

namespace tavrel::testing_support {

// Clears what the print service keeps process-wide (its flags and the spool
// folder it found), so that each test starts as a new process would.
inline void reset_process_state() {
  stop_requested.store(false);
  pipe_listening.store(false);
  SpoolFolderCache& cache = spool_folder_cache();
  std::lock_guard lock(cache.mutex);
  cache.path.reset();
  cache.broken = false;
}

inline constexpr const char* kSpool = "C:\\ProgramData\\Tavrel\\Spool";
inline constexpr const char* kLogFile = "C:\\ProgramData\\Tavrel\\Spool\\printer.log";
inline constexpr uint32_t kServicePid = 4242;
inline constexpr uint32_t kSpoolerPid = 700;
inline constexpr const char* kPipePath = "\\\\.\\pipe\\Tavrel";

struct SpoolWorld {
  SpoolWorld() {
    world.environment.set("ProgramData", "C:\\ProgramData");
    world.files.add_folder("C:\\ProgramData");
    world.process.set_current(kServicePid, "C:\\Program Files\\Tavrel\\tavrel-print-service.exe");
    world.services.set_service("Spooler", kSpoolerPid);
    world.processes.add_process(kSpoolerPid, "C:\\Windows\\System32\\spoolsv.exe");
    world.clock.set_unix_ms(1'790'000'000'123);
  }

  // The log's lines without their time stamps.
  std::vector<std::string> log() const {
    std::vector<std::string> lines;
    const std::string all = world.files.content(kLogFile).value_or("");
    size_t start = 0;
    while (start < all.size()) {
      const size_t end = all.find("\r\n", start);
      const std::string line = all.substr(start, end - start);
      lines.push_back(line.size() >= 20 ? line.substr(20) : line);
      if (end == std::string::npos) break;
      start = end + 2;
    }
    return lines;
  }

  // The spool folder's file names other than the log's, in listing order.
  std::vector<std::string> spool_files() const {
    std::vector<std::string> names;
    for (const std::string& path : world.files.names_in(kSpool)) {
      const std::string name(last_component(path));
      if (name != "printer.log" && name != "printer.old.log") names.push_back(name);
    }
    return names;
  }

  memory::World world;
  Platform platform = world.platform();
};

}  // namespace tavrel::testing_support
