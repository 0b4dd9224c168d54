#pragma once
// The setup program's entry: the command word, the dispatch to its command,
// and the one rule by which a command's result reaches the console.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tavrel {

inline constexpr const char* kSetupUsage =
    "Use: tavrel-printer-setup install | uninstall | stop | status | check-folder FOLDER";

// Every command ends with one text and one verdict.
struct CommandResult {
  bool success = false;
  std::string text;  // may hold several lines separated by "\n"
};

inline CommandResult succeeded(std::string text) { return {true, std::move(text)}; }
inline CommandResult failed(std::string text) { return {false, std::move(text)}; }

// A command: its arguments are those after its word.
using CommandRun = std::function<CommandResult(Platform&, const std::vector<std::string>&)>;

struct SetupCommand {
  std::string_view word;
  CommandRun run;
};

// The commands by their words, in the order the usage names them.
const std::vector<SetupCommand>& setup_commands();

// The command of exactly this word (bytes compared, case counts, nothing
// trimmed); null for any other text.
const SetupCommand* find_setup_command(std::string_view word);

// Chooses and runs the command of the arguments (the program's own path
// first); no word or an unknown one gives the usage text as a failure.
CommandResult run_setup_command(Platform& platform, const std::vector<std::string>& arguments);

enum class Stream { kOutput, kError };
using WriteStream = std::function<void(Stream, std::string_view bytes)>;

// The program: restricts the DLL search, reads the command line, runs the
// command and writes its text and one "\n" to standard output (success,
// exit code 0) or standard error (failure, exit code 1). Gives the exit code.
int setup_main(Platform& platform, const WriteStream& write);

}  // namespace tavrel
