#include "print_service/client.h"

#include "base/lowercase.h"
#include "base/text.h"

namespace tavrel {
namespace {

constexpr const char* kHelpers[] = {"printfilterpipelinesvc.exe", "printisolationhost.exe"};

bool is_helper(const PipeClientFacts& facts) {
  const std::string image = lowercase(facts.image_path);
  const size_t slash = image.rfind('\\');
  if (slash == std::string::npos) return false;
  if (!facts.parent_pid || *facts.parent_pid != *facts.spooler_pid) return false;
  if (facts.system_dir.empty()) return false;
  std::string system = lowercase(facts.system_dir);
  while (!system.empty() && system.back() == '\\') system.pop_back();
  if (image.compare(0, slash, system) != 0 || slash != system.size()) return false;
  const std::string name = image.substr(slash + 1);
  for (const char* helper : kHelpers) {
    if (name == helper) return true;
  }
  return false;
}

}  // namespace

std::string refusal_line(const std::string& who) {
  return concat("refused a connection from ", who,
                ": not the print spooler or one of its print helpers");
}

ClientVerdict judge_pipe_client(const PipeClientFacts& facts) {
  if (!facts.client_pid) return {false, refusal_line(kUnknownClient)};
  if (!facts.spooler_pid) return {false, refusal_line(kUnknownSpooler)};
  if (*facts.client_pid == *facts.spooler_pid || is_helper(facts)) return {true, {}};
  const std::string image = facts.image_path.empty() ? "unknown" : facts.image_path;
  const std::string parent = facts.parent_pid ? decimal(*facts.parent_pid) : "unknown";
  return {false, refusal_line(concat("process ", *facts.client_pid, " (", image, ", started by ",
                                     parent, "; the print spooler is ", *facts.spooler_pid, ")"))};
}

}  // namespace tavrel
