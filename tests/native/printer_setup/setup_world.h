#pragma once
// An in-memory machine for the setup program's tests: the setup program and
// the service program in a folder only administrators can change, a service
// manager whose print service serves the product pipe while it runs, and
// stand-ins for PowerShell and DISM that change the in-memory spooler as the
// real ones would. Every call of the service manager, the spooler and the
// started programs lands on one trail, in order.

#include <string>
#include <vector>

#include "base/commandline.h"
#include "base/text.h"
#include "platform/memory/world.h"
#include "printer_setup/spooler.h"
#include "shared/holder.h"

namespace tavrel::testing_support {

inline constexpr const char* kInstallDir = "C:\\Program Files\\Tavrel";
inline constexpr const char* kSetupFolder = "C:\\Program Files\\Tavrel\\printer";
inline constexpr const char* kSetupProgram =
    "C:\\Program Files\\Tavrel\\printer\\tavrel-printer-setup.exe";
inline constexpr const char* kServiceProgram =
    "C:\\Program Files\\Tavrel\\printer\\tavrel-print-service.exe";
inline constexpr const char* kSystemDir = "C:\\Windows\\system32";
inline constexpr const char* kPowerShell =
    "C:\\Windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe";
inline constexpr const char* kDism = "C:\\Windows\\system32\\dism.exe";
inline constexpr const char* kPrivateSddl = "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
inline constexpr uint32_t kRunningPid = 5150;

// What a stand-in program does when run: its exit code and standard error.
struct StandInOutcome {
  uint32_t exit_code = 0;
  std::string error;
};

struct SetupWorld {
  SetupWorld() {
    world.spooler.printers.clear();  // a machine the product was never installed on
    world.environment.set_system_dir(kSystemDir);
    world.process.path = kSetupProgram;
    for (const char* folder : {"C:\\Program Files", kInstallDir, kSetupFolder}) {
      world.files.add_folder(folder);
      world.security.set(folder, kPrivateSddl);
    }
    for (const char* file : {kSetupProgram, kServiceProgram}) {
      world.files.add_file(file, "MZ");
      world.security.set(file, kPrivateSddl);
    }
    world.files.add_file(join_path(kInstallDir, "Tavrel.exe"), "MZ");
    world.security.set(join_path(kInstallDir, "Tavrel.exe"), kPrivateSddl);

    world.services.on_event = [this](const std::string& e) { trail.push_back("scm " + e); };
    world.spooler.on_event = [this](const std::string& e) { trail.push_back("spooler " + e); };
    world.services.on_create = [this](memory::MemoryService& made) {
      serve_pipe_while_running(made);
      made.reaches_running = new_service_reaches_running;
    };
    world.processes.on_run = [this](const std::string& program, const std::u16string& line) {
      return run(program, line);
    };
  }

  // The print service as a registered one, with its old settings.
  memory::MemoryService& register_print_service(uint32_t state) {
    memory::MemoryService old;
    old.display_name = "Old Name";
    old.command_line = "\"D:\\old\\tavrel-print-service.exe\" --old";
    old.type = 0x110;       // own process, interactive
    old.start_type = 3;     // on demand
    old.error_control = 0;  // ignore
    old.account = "NT AUTHORITY\\LocalService";
    memory::MemoryService& service = world.services.add_service("TavrelPrint", old);
    if (state == kServiceRunning) {
      service.state = kServiceRunning;
      service.pid = kRunningPid;
      world.pipes.serve(kPipePath, kRunningPid);
    }
    serve_pipe_while_running(service);
    return service;
  }

  // The installed pieces of a machine where everything is there already.
  void add_spooler_pieces() {
    world.spooler.drivers.push_back("Microsoft Print To PDF");
    world.spooler.ports.push_back(kProductPort);
    world.spooler.printers.push_back({"Tavrel", "Some Driver", "FILE:", "mine"});
  }

  // A print service made by install serves the pipe while it runs.
  void serve_pipe_while_running(memory::MemoryService& service) {
    service.on_running = [this, &service] {
      if (service_holds_pipe) world.pipes.serve(kPipePath, service.pid);
    };
    service.on_stopped = [this] { world.pipes.stop_serving(kPipePath); };
  }

  // The stand-ins: PowerShell knows the three command texts and refuses any
  // other; DISM brings the PDF driver unless told not to.
  OsResult<CapturedRun> run(const std::string& program, const std::u16string& line) {
    std::vector<std::u16string> words = split_command_line(line);
    if (program == kDism) {
      trail.push_back("run dism");
      dism_words = words;
      if (dism_brings_driver) world.spooler.drivers.push_back("Microsoft Print To PDF");
      return CapturedRun{dism_exit_code, "dism output", ""};
    }
    if (program != kPowerShell || words.size() != 7) return CapturedRun{99, "", "bad start"};
    const std::string command = utf8_from_utf16(words[6]);
    trail.push_back("run powershell " + command);
    powershell_words.push_back(words);
    StandInOutcome outcome;
    if (command == add_port_command(kProductPort)) {
      outcome = add_port;
      if (outcome.exit_code == 0) world.spooler.ports.push_back(kProductPort);
    } else if (command == add_printer_command()) {
      outcome = add_printer;
      if (outcome.exit_code == 0) {
        world.spooler.printers.push_back(
            {kProductPrinter, kPdfDriver, kProductPort, kPrinterComment});
      }
    } else if (command.starts_with("Remove-PrinterPort -Name '")) {
      outcome = remove_port;
      const std::string port = command.substr(26, command.find('\'', 26) - 26);
      if (outcome.exit_code == 0) std::erase(world.spooler.ports, port);
    } else {
      outcome = {1, "unknown command"};
    }
    return CapturedRun{outcome.exit_code, "some output", outcome.error};
  }

  // The trail entries that begin with `prefix`.
  std::vector<std::string> trail_of(const std::string& prefix) const {
    std::vector<std::string> picked;
    for (const std::string& entry : trail) {
      if (entry.starts_with(prefix)) picked.push_back(entry);
    }
    return picked;
  }

  memory::World world;
  Platform platform = world.platform();
  std::vector<std::string> trail;

  StandInOutcome add_port;
  StandInOutcome add_printer;
  StandInOutcome remove_port;
  bool dism_brings_driver = true;
  uint32_t dism_exit_code = 0;
  bool service_holds_pipe = true;  // false: the service runs but never opens it
  bool new_service_reaches_running = true;
  std::vector<std::vector<std::u16string>> powershell_words;
  std::vector<std::u16string> dism_words;
};

}  // namespace tavrel::testing_support
