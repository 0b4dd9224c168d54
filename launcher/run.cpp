/*
 * Finds the launcher's own folder, has select_cli_program choose a program from it, runs that
 * program with the launcher's arguments and turns its exit code into the launcher's. Each step
 * needs the result of the one before, so the first failure is reported and ends the run with
 * kLauncherFailed.
 */
#include "launcher/run.h"

#include <vector>

#include "base/commandline.h"
#include "base/path.h"
#include "base/text.h"
#include "launcher/version.h"

namespace tavrel {
namespace {

constexpr int kLauncherFailed = 1;

}  // namespace

int launcher_exit_code(uint32_t child_code) {
  // Read as signed, 0xFFFFFFFF is -1 and gives 0, while 300 gives 255 and 0 to 255 pass unchanged.
  const int32_t code = static_cast<int32_t>(child_code);
  if (code < 0) return 0;
  if (code > 255) return 255;
  return code;
}

int run_launcher(Platform& platform, const std::function<void(const std::string&)>& report) {
  auto own_path = platform.process->program_path();
  if (!own_path) {
    report(concat("tavrel: couldn't find where Tavrel is installed: ", own_path.error().text));
    return kLauncherFailed;
  }
  // A drive's root keeps its separator ("C:\Tavrel.exe" gives "C:\").
  const std::string install_folder = parent_path(*own_path).value_or("");

  const auto program = select_cli_program(*platform.files, install_folder);
  if (!program) {
    report(concat("tavrel: no version with the command line was found in ",
                  resolve_path(install_folder, "versions"), "."));
    return kLauncherFailed;
  }

  // The arguments are read only now, once the program is known.
  std::vector<std::u16string> arguments = split_command_line(platform.process->command_line());
  // The first word names the launcher itself and is replaced by the chosen program below. An empty
  // command line gives no words, and erasing from an empty vector would be undefined.
  if (!arguments.empty()) arguments.erase(arguments.begin());

  auto code = platform.processes->run_and_wait(
      *program, program_command_line(utf16_from_utf8(*program), arguments));
  if (!code) {
    report(concat("tavrel: couldn't start ", *program, ": ", code.error().text));
    return kLauncherFailed;
  }
  return launcher_exit_code(*code);
}

}  // namespace tavrel
