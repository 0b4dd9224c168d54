/*
 * Gathers the Win32 areas into one Platform, a set of pointers through which callers reach them.
 * The objects are static and shared, so each call returns a fresh Platform that points at the same
 * areas.
 */
#include "platform/win32/platform.h"

#include "platform/win32/clock.h"
#include "platform/win32/dispatcher.h"
#include "platform/win32/environment.h"
#include "platform/win32/eventlog.h"
#include "platform/win32/files.h"
#include "platform/win32/jobs.h"
#include "platform/win32/pipes.h"
#include "platform/win32/printer.h"
#include "platform/win32/processes.h"
#include "platform/win32/random.h"
#include "platform/win32/registry.h"
#include "platform/win32/security.h"
#include "platform/win32/services.h"
#include "platform/win32/tokens.h"
#include "platform/win32/sessions.h"
#include "platform/win32/spawn.h"
#include "platform/win32/spooler.h"

namespace tavrel::win32 {

Platform platform() {
  // Function-local statics are built on the first call, in this order, and destroyed in reverse at
  // normal exit; code that runs after that must not use the pointers. A new area needs both a
  // static here and an assignment below.
  static Win32FileSecurity security;
  static Win32Files files;
  static Win32Processes processes;
  static Win32Pipes pipes;
  static Win32Clock clock;
  static Win32Dispatcher dispatcher;
  static Win32PrinterControl printer_control;
  static Win32Sessions sessions;
  static Win32Tokens tokens;
  static Win32Registry registry;
  static Win32Spawn spawn;
  static Win32Random random;
  static Win32Environment environment;
  static Win32EventLog eventlog;
  static Win32ServiceManager services;
  static Win32ThreadTokens thread_tokens;
  static Win32PrinterJobs jobs;
  static Win32Spooler spooler;
  // Returned by value: changing a pointer in one copy leaves other copies alone.
  Platform p;
  p.security = &security;
  p.files = &files;
  p.processes = &processes;
  p.pipes = &pipes;
  p.clock = &clock;
  p.dispatcher = &dispatcher;
  p.printer_control = &printer_control;
  p.sessions = &sessions;
  p.tokens = &tokens;
  p.registry = &registry;
  p.spawn = &spawn;
  p.random = &random;
  p.environment = &environment;
  p.eventlog = &eventlog;
  p.services = &services;
  p.thread_tokens = &thread_tokens;
  p.jobs = &jobs;
  p.spooler = &spooler;
  return p;
}

}  // namespace tavrel::win32
