#pragma once
// Owners for every Windows handle and system-allocated memory the programs
// touch, one line per kind. Closing keeps the thread's last error, so a failed
// call's error can be read after its handles are gone.

#include <windows.h>
#include <objbase.h>
#include <userenv.h>
#include <winspool.h>
#include <wtsapi32.h>

#include <atomic>

#include "base/resource.h"

namespace tavrel::win32 {

// Handles and memory the owners below hold now, all kinds together. Wine's
// own handle count is always 0, so leak checks under Wine read this one.
inline std::atomic<long> open_handles{0};
inline long open_handle_count() { return open_handles.load(); }

class KeepLastError {
 public:
  KeepLastError() : error_(GetLastError()) {}
  KeepLastError(const KeepLastError&) = delete;
  KeepLastError& operator=(const KeepLastError&) = delete;
  ~KeepLastError() { SetLastError(error_); }

 private:
  DWORD error_;
};

// Which value a kind of handle uses for "none".
enum class Invalid { kNull, kMinusOne };

// A kind of handle `H`, closed by `Close`, counted in `open_handles`.
template <class H, auto Close, Invalid kInvalid = Invalid::kNull>
struct ClosedBy {
  using handle = H;
  static handle invalid() {
    if constexpr (kInvalid == Invalid::kMinusOne) {
      return INVALID_HANDLE_VALUE;
    } else {
      return nullptr;
    }
  }
  static void opened(handle) { open_handles.fetch_add(1); }
  static void released(handle) { open_handles.fetch_sub(1); }
  static void close(handle value) {
    KeepLastError keep;
    open_handles.fetch_sub(1);
    Close(value);
  }
};

template <class H, auto Close, Invalid kInvalid = Invalid::kNull>
using Owner = unique_resource<ClosedBy<H, Close, kInvalid>>;

// Kernel handles whose invalid value is null: tokens, processes, threads.
using KernelHandle = Owner<HANDLE, &CloseHandle>;
// File and pipe handles, and process snapshots: invalid is INVALID_HANDLE_VALUE.
using FileHandle = Owner<HANDLE, &CloseHandle, Invalid::kMinusOne>;
// Memory from LocalAlloc: security descriptors, SDDL and SID strings.
using LocalMemory = Owner<void*, &LocalFree>;
// Memory that wtsapi32 allocated for the caller.
using WtsMemory = Owner<void*, &WTSFreeMemory>;
// Memory from CoTaskMemAlloc: known-folder paths.
using CoTaskMemory = Owner<void*, &CoTaskMemFree>;
// Environment blocks from CreateEnvironmentBlock.
using EnvironmentBlock = Owner<void*, &DestroyEnvironmentBlock>;
using ServiceHandle = Owner<SC_HANDLE, &CloseServiceHandle>;
using PrinterHandle = Owner<HANDLE, &ClosePrinter>;
using EventSource = Owner<HANDLE, &DeregisterEventSource>;
using FindHandle = Owner<HANDLE, &FindClose, Invalid::kMinusOne>;
// SIDs from AllocateAndInitializeSid.
using AllocatedSid = Owner<PSID, &FreeSid>;
using RegistryKey = Owner<HKEY, &RegCloseKey>;

}  // namespace tavrel::win32
