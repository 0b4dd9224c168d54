/*
 * Plain uint32_t constants let code compare system error numbers without including the Windows
 * headers.
 */
#pragma once
// Windows error codes that the code looks at, as Windows defines them.

#include <cstdint>

namespace tavrel {

inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorPathNotFound = 3;
inline constexpr uint32_t kErrorAccessDenied = 5;
// Also made by write_all itself, when a write succeeds but takes no bytes.
inline constexpr uint32_t kErrorWriteFault = 29;
inline constexpr uint32_t kErrorFileExists = 80;
inline constexpr uint32_t kErrorBrokenPipe = 109;
inline constexpr uint32_t kErrorDiskFull = 112;
// MemoryDispatcher::send_control returns this while no handler is registered.
inline constexpr uint32_t kErrorCallNotImplemented = 120;
inline constexpr uint32_t kErrorDirNotEmpty = 145;
inline constexpr uint32_t kErrorAlreadyExists = 183;
inline constexpr uint32_t kErrorDirectory = 267;
inline constexpr uint32_t kErrorPipeBusy = 231;
inline constexpr uint32_t kErrorPipeConnected = 535;

}  // namespace tavrel
