/*
 * Brings the printer up in an order where each step rests on the one before. The service's program
 * is found and its permissions are judged before it is registered; the service must hold its pipe
 * before the port and the printer are added, so that printouts have their receiver; the driver and
 * the port come before the printer that names them. Steps that find their result already there
 * leave it alone, so install can be run again after a failure.
 */
#include "printer_setup/install.h"

#include "base/text.h"
#include "printer_setup/control.h"
#include "printer_setup/spooler.h"
#include "shared/acl.h"

namespace tavrel {
namespace {

// The findings stand one to a line between the reason and the advice.
std::string refusal_text(const std::vector<std::string>& findings) {
  return concat(
      "The Tavrel printer wasn't added: its service runs with system rights, and here other users "
      "could replace its program.\n",
      join(findings, "\n"),
      "\nInstall Tavrel in Program Files, or let only administrators write to its folder, then "
      "run this again.");
}

// Registers the print service or brings its registration up to date, then
// starts it and waits until it runs and holds its pipe. The manager and the
// service are closed (the service first) when this returns.
Status register_and_start(Platform& platform, const std::string& program) {
  auto manager = open_scm(platform, kScManagerAllAccess);
  if (!manager) return failure(manager.error());
  const std::string command_line = service_command_line(program);

  std::unique_ptr<Service> service = open_print_service(**manager, kServiceAllAccess);
  if (service) {
    // The running process must end first, so that the start below launches the program and command
    // line registered now. The stop opens and closes handles of its own; the one held here stays
    // open for the update.
    if (Status stopped = stop_print_service(platform); !stopped) return stopped;
    const OsStatus updated = service->change_config(
        ServiceUpdate{kServiceAutoStart, command_line, kPrintServiceDisplayName});
    if (!updated) return failure(concat("the service couldn't be updated: ", updated.error().text));
  } else {
    auto created = (*manager)->create_service(ServiceRegistration{
        kPrintServiceName, kPrintServiceDisplayName, kServiceAllAccess, kServiceWin32OwnProcess,
        kServiceAutoStart, kServiceErrorNormal, command_line});
    if (!created) return failure(concat("the service couldn't be added: ", created.error().text));
    service = std::move(*created);
  }

  // Both on every install; their results are not looked at.
  (void)service->set_description(kPrintServiceDescription);
  (void)service->set_failure_actions(print_service_failure_actions());

  // An already running service is no failure here; the two waits below decide whether it is
  // usable.
  if (const OsStatus started = service->start();
      !started && started.error().code != kErrorServiceAlreadyRunning) {
    return failure(concat("the service didn't start: ", started.error().text));
  }
  // A start that succeeds only means the request was taken, so the running state is waited for
  // separately.
  if (!wait_service_state(platform, *service, kServiceRunning)) {
    return failure("the Tavrel Print Service didn't start");
  }
  return wait_for_service_pipe(platform, *service);
}

}  // namespace

CommandResult install(Platform& platform) {
  // Leftovers go first, and a failure to remove them doesn't hold up the install.
  remove_old_port_monitor(platform);
  (void)remove_port_if_present(platform, kTestPort);

  auto own_path = platform.process->program_path();
  if (!own_path) return failed(own_path.error().text);
  // The service program is expected in the same folder as this setup program, under its fixed
  // name.
  const std::string program = service_exe_path(*own_path);
  if (!platform.files->is_file(program)) {
    return failed(concat(kServiceProgramName, " isn't beside this program"));
  }

  // This must stay ahead of the registration: once registered, the program is started with system
  // rights, whoever was able to change it.
  const std::vector<std::string> findings = who_can_change_program(platform, program);
  if (!findings.empty()) return failed(refusal_text(findings));

  if (Status running = register_and_start(platform, program); !running) {
    return failed(running.error());
  }

  if (!pdf_driver_installed(platform)) {
    turn_on_pdf_driver(platform);
    // Turning the driver on reports nothing back, so only this second look at the driver list
    // tells whether it worked.
    if (!pdf_driver_installed(platform)) {
      return failed(concat("Windows' \"", kPdfDriver,
                           "\" driver isn't installed and couldn't be turned on (Windows feature ",
                           kPdfFeature, ")"));
    }
  }

  if (!port_exists(platform, kProductPort)) {
    if (Status added = run_powershell(platform, add_port_command(kProductPort)); !added) {
      return failed(concat("the Tavrel port couldn't be added: ", added.error()));
    }
  }

  std::string word = "already there";
  // Opening with access 0 serves only to see whether the printer is there. Any failure to open
  // counts as missing, and adding the printer then succeeds or gives the error text.
  if (std::unique_ptr<Printer> printer = open_printer_with_access(platform, 0)) {
    printer.reset();  // left as it is: driver, port and comment unread
  } else {
    if (Status added = run_powershell(platform, add_printer_command()); !added) {
      return failed(concat("the Tavrel printer couldn't be added: ", added.error()));
    }
    word = "added";
  }
  return succeeded(concat("The Tavrel printer is ready (the printer was ", word, ")."));
}

}  // namespace tavrel
