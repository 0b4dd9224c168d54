#pragma once
// Errors are values: an operation gives its result or a plain-English message.

#include <cstdint>
#include <expected>
#include <string>
#include <utility>

namespace tavrel {

template <class T>
using Result = std::expected<T, std::string>;

using Status = Result<void>;

inline std::unexpected<std::string> failure(std::string message) {
  return std::unexpected(std::move(message));
}

// A failed system call: its code (as GetLastError gives it) and the OS error
// text made from it once, where the call was made.
struct OsError {
  uint32_t code = 0;
  std::string text;  // "<system message> (os error <code>)"
};

template <class T>
using OsResult = std::expected<T, OsError>;

using OsStatus = OsResult<void>;

inline std::unexpected<OsError> os_failure(OsError error) {
  return std::unexpected(std::move(error));
}

}  // namespace tavrel
