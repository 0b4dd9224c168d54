#pragma once
// An in-memory world for the print service's tests: a spool folder that can
// be made private, the spooler running, and the log read back line by line.
// Each world starts from a cleared process-wide state and leaves one.

#include <string>
#include <vector>

#include "base/path.h"
#include "platform/memory/world.h"
#include "shared/log.h"
#include "tests/support/log.h"
#include "tests/support/state.h"

namespace tavrel::testing_support {

inline constexpr const char* kSpool = "C:\\ProgramData\\Tavrel\\Spool";
inline constexpr const char* kLogFile = "C:\\ProgramData\\Tavrel\\Spool\\printer.log";
inline constexpr uint32_t kServicePid = 4242;
inline constexpr uint32_t kSpoolerPid = 700;
inline constexpr const char* kPipePath = "\\\\.\\pipe\\Tavrel";

struct SpoolWorld {
  SpoolWorld() {
    reset_process_state();
    world.environment.set("ProgramData", "C:\\ProgramData");
    world.files.add_folder("C:\\ProgramData");
    world.process.set_current(kServicePid, "C:\\Program Files\\Tavrel\\tavrel-print-service.exe");
    world.services.set_service("Spooler", kSpoolerPid);
    world.processes.add_process(kSpoolerPid, "C:\\Windows\\System32\\spoolsv.exe");
    world.clock.set_unix_ms(1'790'000'000'123);
  }

  ~SpoolWorld() { reset_process_state(); }
  SpoolWorld(const SpoolWorld&) = delete;
  SpoolWorld& operator=(const SpoolWorld&) = delete;

  // The log's lines without their time stamps.
  std::vector<std::string> log() const {
    return log_texts(world.files.content(kLogFile).value_or(""));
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
