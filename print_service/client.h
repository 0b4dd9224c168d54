#pragma once
// The client check of the product pipe: only the print spooler's process and
// its two print helpers in the system folder, started by it, may print.

#include <cstdint>
#include <optional>
#include <string>

namespace tavrel {

// What the check reads about a connected client.
struct PipeClientFacts {
  std::optional<uint32_t> client_pid;
  std::optional<uint32_t> spooler_pid;  // the "Spooler" service's process
  std::optional<uint32_t> parent_pid;   // the client's parent
  std::string image_path;               // as read; "" when it can't be read
  std::string system_dir;               // "" when it can't be had
};

// The verdict: accepted when `refusal` is empty, else the whole log line.
struct ClientVerdict {
  bool accepted = false;
  std::string refusal;
};

// Judges the facts; no system calls. The refusal line names the client.
ClientVerdict judge_pipe_client(const PipeClientFacts& facts);

// The refusal line for a client described by `who`.
std::string refusal_line(const std::string& who);

inline constexpr const char* kUnknownClient = "the client's process isn't known";
inline constexpr const char* kUnknownSpooler = "the print spooler's process isn't known";

}  // namespace tavrel
