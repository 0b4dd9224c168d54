#include "printer_setup/setup.h"

#include "base/commandline.h"
#include "base/text.h"
#include "printer_setup/install.h"

namespace tavrel {
namespace {

// The commands of the setup program's second part plug in here; until they
// are built their words are answered with the usage text.
CommandResult command_not_built(Platform&, const std::vector<std::string>&) {
  return failed(kSetupUsage);
}

}  // namespace

const std::vector<SetupCommand>& setup_commands() {
  static const std::vector<SetupCommand> commands{
      {"install",
       [](Platform& platform, const std::vector<std::string>&) { return install(platform); }},
      {"uninstall", command_not_built},
      {"stop", command_not_built},
      {"status", command_not_built},
      {"check-folder", command_not_built},
  };
  return commands;
}

const SetupCommand* find_setup_command(std::string_view word) {
  for (const SetupCommand& command : setup_commands()) {
    if (command.word == word) return &command;
  }
  return nullptr;
}

CommandResult run_setup_command(Platform& platform, const std::vector<std::string>& arguments) {
  if (arguments.size() < 2) return failed(kSetupUsage);
  const SetupCommand* command = find_setup_command(arguments[1]);
  if (command == nullptr) return failed(kSetupUsage);
  return command->run(platform, std::vector<std::string>(arguments.begin() + 2, arguments.end()));
}

int setup_main(Platform& platform, const WriteStream& write) {
  platform.process->restrict_dll_search();
  std::vector<std::string> arguments;
  for (const std::u16string& word : split_command_line(platform.process->command_line())) {
    arguments.push_back(utf8_from_utf16(word));
  }
  const CommandResult result = run_setup_command(platform, arguments);
  write(result.success ? Stream::kOutput : Stream::kError, result.text + "\n");
  return result.success ? 0 : 1;
}

}  // namespace tavrel
