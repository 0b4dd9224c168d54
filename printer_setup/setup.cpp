/*
 * Turns the process's command line into one command's result and that result into output and an
 * exit code. The words are converted to UTF-8, the second one is looked up in a fixed table, and
 * the entry's function gets the words after it. Commands write nothing themselves here: they
 * return a text and a verdict, and setup_main alone picks the stream.
 */
#include "printer_setup/setup.h"

#include "base/commandline.h"
#include "base/text.h"
#include "printer_setup/check.h"
#include "printer_setup/install.h"
#include "printer_setup/status.h"
#include "printer_setup/uninstall.h"

namespace tavrel {
namespace {

// FOLDER is the argument after the word, as typed; without one it is the
// empty path, which names no folder.
CommandResult check_folder(Platform& platform, const std::vector<std::string>& arguments) {
  const Result<std::string> checked =
      check_folder_tree(platform, arguments.empty() ? std::string() : arguments.front());
  return checked ? succeeded(*checked) : failed(checked.error());
}

}  // namespace

const std::vector<SetupCommand>& setup_commands() {
  // Built once, at the first call, and not changed afterwards, so the pointers find_setup_command
  // gives into it stay valid.
  static const std::vector<SetupCommand> commands{
      {"install",
       [](Platform& platform, const std::vector<std::string>&) { return install(platform); }},
      {"uninstall",
       [](Platform& platform, const std::vector<std::string>&) { return uninstall(platform); }},
      {"stop", [](Platform& platform, const std::vector<std::string>&) { return stop(platform); }},
      {"status",
       [](Platform& platform, const std::vector<std::string>&) { return status(platform); }},
      {"check-folder", check_folder},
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
  // The first word is the program's own path, so a command needs two; this also keeps begin() + 2
  // below within the list.
  if (arguments.size() < 2) return failed(kSetupUsage);
  const SetupCommand* command = find_setup_command(arguments[1]);
  if (command == nullptr) return failed(kSetupUsage);
  // For "setup check-folder C:\Tavrel" the command gets just "C:\Tavrel"; with no further words it
  // gets an empty list.
  return command->run(platform, std::vector<std::string>(arguments.begin() + 2, arguments.end()));
}

int setup_main(Platform& platform, const WriteStream& write) {
  // Comes before any command runs, so that libraries loaded later fall under the restriction.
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
