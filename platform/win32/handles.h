#pragma once
// Owners for every Windows handle and system-allocated memory the programs
// touch. Closing keeps the thread's last error, so a failed call's error can
// be read after its handles are gone.

#include <windows.h>
#include <winspool.h>

#include <atomic>

#include "base/resource.h"

namespace tavrel::win32 {

// Handles the owners below hold now, all kinds together. Wine's own handle
// count is always 0, so leak checks under Wine read this one.
inline std::atomic<long> open_handles{0};
inline long open_handle_count() { return open_handles.load(); }

// Counts what the owners take and give back.
struct CountedTraits {
  template <class H>
  static void opened(H) { open_handles.fetch_add(1); }
  template <class H>
  static void released(H) { open_handles.fetch_sub(1); }
};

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
struct KernelHandleTraits : CountedTraits {
  using handle = HANDLE;
  static handle invalid() { return nullptr; }
  static void close(handle value) {
    KeepLastError keep;
    open_handles.fetch_sub(1);
    CloseHandle(value);
  }
};
using KernelHandle = unique_resource<KernelHandleTraits>;

// File and pipe handles: invalid is INVALID_HANDLE_VALUE.
struct FileHandleTraits : CountedTraits {
  using handle = HANDLE;
  static handle invalid() { return INVALID_HANDLE_VALUE; }
  static void close(handle value) {
    KeepLastError keep;
    open_handles.fetch_sub(1);
    CloseHandle(value);
  }
};
using FileHandle = unique_resource<FileHandleTraits>;

// Memory the system allocated for the caller with LocalAlloc: security
// descriptors, SDDL strings, SIDs from ConvertStringSidToSidW.
struct LocalMemoryTraits : CountedTraits {
  using handle = void*;
  static handle invalid() { return nullptr; }
  static void close(handle value) {
    KeepLastError keep;
    open_handles.fetch_sub(1);
    LocalFree(value);
  }
};
using LocalMemory = unique_resource<LocalMemoryTraits>;

struct ServiceHandleTraits : CountedTraits {
  using handle = SC_HANDLE;
  static handle invalid() { return nullptr; }
  static void close(handle value) {
    KeepLastError keep;
    open_handles.fetch_sub(1);
    CloseServiceHandle(value);
  }
};
using ServiceHandle = unique_resource<ServiceHandleTraits>;

struct PrinterHandleTraits : CountedTraits {
  using handle = HANDLE;
  static handle invalid() { return nullptr; }
  static void close(handle value) {
    KeepLastError keep;
    open_handles.fetch_sub(1);
    ClosePrinter(value);
  }
};
using PrinterHandle = unique_resource<PrinterHandleTraits>;

struct EventSourceTraits : CountedTraits {
  using handle = HANDLE;
  static handle invalid() { return nullptr; }
  static void close(handle value) {
    KeepLastError keep;
    open_handles.fetch_sub(1);
    DeregisterEventSource(value);
  }
};
using EventSource = unique_resource<EventSourceTraits>;

struct FindHandleTraits : CountedTraits {
  using handle = HANDLE;
  static handle invalid() { return INVALID_HANDLE_VALUE; }
  static void close(handle value) {
    KeepLastError keep;
    open_handles.fetch_sub(1);
    FindClose(value);
  }
};
using FindHandle = unique_resource<FindHandleTraits>;

// SIDs from AllocateAndInitializeSid.
struct AllocatedSidTraits : CountedTraits {
  using handle = PSID;
  static handle invalid() { return nullptr; }
  static void close(handle value) {
    KeepLastError keep;
    open_handles.fetch_sub(1);
    FreeSid(value);
  }
};
using AllocatedSid = unique_resource<AllocatedSidTraits>;

// Registry keys.
struct RegistryKeyTraits : CountedTraits {
  using handle = HKEY;
  static handle invalid() { return nullptr; }
  static void close(handle value) {
    KeepLastError keep;
    open_handles.fetch_sub(1);
    RegCloseKey(value);
  }
};
using RegistryKey = unique_resource<RegistryKeyTraits>;

}  // namespace tavrel::win32
