#pragma once
// The Service Control Manager kept in memory: registered services with their
// settings and state, a trail of every call, open handles counted, and
// failures on demand.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/memory/faults.h"
#include "platform/services.h"

namespace tavrel::memory {

enum class ServicesOp {
  kProcessId,
  kOpenManager,
  kOpenService,
  kCreateService,
  kQueryStatus,
  kChangeConfig,
  kSetDescription,
  kSetFailureActions,
  kStart,
  kControlStop,
  kRemove,
};

// One registered service: what it was given and how it behaves.
struct MemoryService {
  std::string display_name;
  std::string command_line;
  uint32_t type = kServiceWin32OwnProcess;
  uint32_t start_type = kServiceAutoStart;
  uint32_t error_control = kServiceErrorNormal;
  std::string account;  // "" for LocalSystem
  std::string description;
  std::optional<FailureActions> failure_actions;
  uint32_t state = kServiceStopped;
  uint32_t pid = 0;
  bool marked_for_delete = false;

  // Behaviour. A start reaches RUNNING with `running_pid` at once, or stays
  // START_PENDING; a stop control reaches STOPPED at once, or is ignored.
  bool reaches_running = true;
  bool obeys_stop = true;
  uint32_t running_pid = 5150;
  // Run when the service reaches RUNNING and STOPPED (e.g. to serve a pipe).
  std::function<void()> on_running;
  std::function<void()> on_stopped;
};

class MemoryServiceManager final : public ServiceManager {
 public:
  std::optional<uint32_t> process_id(const std::string& service) override;
  OsResult<std::unique_ptr<OpenedServiceManager>> open_manager(uint32_t access) override;

  // A service that reports `pid` (0: stopped).
  void set_service(const std::string& service, uint32_t pid);
  void remove_service(const std::string& service);
  // Registers a service as it is; gives it for further set-up.
  MemoryService& add_service(const std::string& name, MemoryService service = {});
  // The registered service; null when there is none.
  MemoryService* find(const std::string& name);

  int queries() const { return queries_; }
  // The trail: "open manager <access>", "open <name> <access>", "create
  // <name>", "query <name>", "config <name>", "description <name>",
  // "failure actions <name>", "start <name>", "stop <name>", "delete <name>",
  // "close <name>", "close manager"; a call that failed ends in " failed".
  const std::vector<std::string>& events() const { return events_; }
  void clear_events() { events_.clear(); }
  // Manager and service handles open now.
  int open_handles() const { return open_handles_; }

  Faults<ServicesOp> faults;
  // Runs as each event is recorded, with its text.
  std::function<void(const std::string&)> on_event;
  // Runs for each service created through the manager, to set its behaviour.
  std::function<void(MemoryService&)> on_create;

 private:
  friend class MemoryOpenedManager;
  friend class MemoryServiceHandle;
  void record(std::string event) {
    if (on_event) on_event(event);
    events_.push_back(std::move(event));
  }

  std::map<std::string, MemoryService> services_;  // by path_key of the name
  std::vector<std::string> events_;
  int queries_ = 0;
  int open_handles_ = 0;
};

}  // namespace tavrel::memory
