#include "platform/win32/platform.h"

#include "platform/win32/clock.h"
#include "platform/win32/dispatcher.h"
#include "platform/win32/environment.h"
#include "platform/win32/eventlog.h"
#include "platform/win32/files.h"
#include "platform/win32/identity.h"
#include "platform/win32/pipes.h"
#include "platform/win32/process.h"
#include "platform/win32/processes.h"
#include "platform/win32/random.h"
#include "platform/win32/registry.h"
#include "platform/win32/security.h"
#include "platform/win32/services.h"
#include "platform/win32/sessions.h"
#include "platform/win32/spooler.h"

namespace tavrel::win32 {

Platform platform() {
  static Win32Identity identity;
  static Win32Sessions sessions;
  static Win32ThisProcess process;
  static Win32Processes processes;
  static Win32ServiceManager services;
  static Win32Dispatcher dispatcher;
  static Win32Spooler spooler;
  static Win32Files files;
  static Win32FileSecurity security;
  static Win32Pipes pipes;
  static Win32Registry registry;
  static Win32EventLog eventlog;
  static Win32Clock clock;
  static Win32Random random;
  static Win32Environment environment;
  Platform p;
  p.identity = &identity;
  p.sessions = &sessions;
  p.process = &process;
  p.processes = &processes;
  p.services = &services;
  p.dispatcher = &dispatcher;
  p.spooler = &spooler;
  p.files = &files;
  p.security = &security;
  p.pipes = &pipes;
  p.registry = &registry;
  p.eventlog = &eventlog;
  p.clock = &clock;
  p.random = &random;
  p.environment = &environment;
  return p;
}

}  // namespace tavrel::win32
