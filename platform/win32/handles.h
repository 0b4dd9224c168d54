#pragma once
// Owners for every Windows handle and system-allocated memory the programs
// touch. Closing keeps the thread's last error, so a failed call's error can
// be read after its handles are gone.

#include <windows.h>
#include <winspool.h>

#include "base/resource.h"

namespace tavrel::win32 {

class KeepLastError {
 public:
  KeepLastError() : error_(GetLastError()) {}
  KeepLastError(const KeepLastError&) = delete;
  KeepLastError& operator=(const KeepLastError&) = delete;
  ~KeepLastError() { SetLastError(error_); }

 private:
  DWORD error_;
};

// Kernel handles whose invalid value is null: tokens, processes, threads,
// snapshots.
struct KernelHandleTraits {
  using handle = HANDLE;
  static handle invalid() { return nullptr; }
  static void close(handle value) {
    KeepLastError keep;
    CloseHandle(value);
  }
};
using KernelHandle = unique_resource<KernelHandleTraits>;

// File and pipe handles: invalid is INVALID_HANDLE_VALUE.
struct FileHandleTraits {
  using handle = HANDLE;
  static handle invalid() { return INVALID_HANDLE_VALUE; }
  static void close(handle value) {
    KeepLastError keep;
    CloseHandle(value);
  }
};
using FileHandle = unique_resource<FileHandleTraits>;

// Memory the system allocated for the caller with LocalAlloc: security
// descriptors, SDDL strings, SIDs from ConvertStringSidToSidW.
struct LocalMemoryTraits {
  using handle = void*;
  static handle invalid() { return nullptr; }
  static void close(handle value) {
    KeepLastError keep;
    LocalFree(value);
  }
};
using LocalMemory = unique_resource<LocalMemoryTraits>;

struct ServiceHandleTraits {
  using handle = SC_HANDLE;
  static handle invalid() { return nullptr; }
  static void close(handle value) {
    KeepLastError keep;
    CloseServiceHandle(value);
  }
};
using ServiceHandle = unique_resource<ServiceHandleTraits>;

struct PrinterHandleTraits {
  using handle = HANDLE;
  static handle invalid() { return nullptr; }
  static void close(handle value) {
    KeepLastError keep;
    ClosePrinter(value);
  }
};
using PrinterHandle = unique_resource<PrinterHandleTraits>;

struct EventSourceTraits {
  using handle = HANDLE;
  static handle invalid() { return nullptr; }
  static void close(handle value) {
    KeepLastError keep;
    DeregisterEventSource(value);
  }
};
using EventSource = unique_resource<EventSourceTraits>;

struct FindHandleTraits {
  using handle = HANDLE;
  static handle invalid() { return INVALID_HANDLE_VALUE; }
  static void close(handle value) {
    KeepLastError keep;
    FindClose(value);
  }
};
using FindHandle = unique_resource<FindHandleTraits>;

// SIDs from AllocateAndInitializeSid.
struct AllocatedSidTraits {
  using handle = PSID;
  static handle invalid() { return nullptr; }
  static void close(handle value) {
    KeepLastError keep;
    FreeSid(value);
  }
};
using AllocatedSid = unique_resource<AllocatedSidTraits>;

// Registry keys.
struct RegistryKeyTraits {
  using handle = HKEY;
  static handle invalid() { return nullptr; }
  static void close(handle value) {
    KeepLastError keep;
    RegCloseKey(value);
  }
};
using RegistryKey = unique_resource<RegistryKeyTraits>;

}  // namespace tavrel::win32
