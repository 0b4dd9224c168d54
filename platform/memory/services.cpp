/*
 * Imitates a service control manager over one table of registrations. Opening the manager gives an
 * object that opens or creates services, and each service handle then changes its entry in the
 * table. The handles share the manager's faults, event trail and open-handle count, so the manager
 * must outlive them. Deletion takes two steps: a handle marks the entry, and closing a handle to
 * that service erases it.
 */
#include "platform/memory/services.h"

#include "base/text.h"
#include "platform/memory/path.h"

namespace tavrel::memory {

namespace {
constexpr uint32_t kErrorServiceNotActive = 1062;
}  // namespace

// Keeps the service's name, not a pointer to its entry, and looks the entry up on each call. A
// registration removed while the handle is open therefore gives kErrorServiceDoesNotExist instead
// of a dangling pointer.
class MemoryServiceHandle final : public Service {
 public:
  MemoryServiceHandle(MemoryServiceManager& manager, std::string name)
      : manager_(manager), name_(std::move(name)) {
    ++manager_.open_handles_;
  }
  ~MemoryServiceHandle() override {
    --manager_.open_handles_;
    manager_.record(concat("close ", name_));
    // A registration marked for deletion goes once its handle is closed.
    const MemoryService* service = manager_.find(name_);
    // The entry may already have been removed through the manager, hence the null check.
    if (service != nullptr && service->marked_for_delete) manager_.services_.erase(path_key(name_));
  }

  OsResult<ServiceStatus> query_status() override {
    // An armed fault comes before the lookup, so it is returned even if the service is gone. The
    // other calls on this handle keep the same order.
    if (auto failed = fail(ServicesOp::kQueryStatus, "query")) return os_failure(*failed);
    MemoryService* service = registered();
    if (service == nullptr) return os_failure(Faults<ServicesOp>::error(kErrorServiceDoesNotExist));
    manager_.record(concat("query ", name_));
    return ServiceStatus{service->state, service->pid};
  }

  // Replaces these three settings together; the service's type, error control, state and pid stay
  // as they were.
  OsStatus change_config(const ServiceUpdate& update) override {
    if (auto failed = fail(ServicesOp::kChangeConfig, "config")) return os_failure(*failed);
    MemoryService* service = registered();
    if (service == nullptr) return os_failure(Faults<ServicesOp>::error(kErrorServiceDoesNotExist));
    service->start_type = update.start_type;
    service->command_line = update.command_line;
    service->display_name = update.display_name;
    manager_.record(concat("config ", name_));
    return {};
  }

  OsStatus set_description(const std::string& description) override {
    if (auto failed = fail(ServicesOp::kSetDescription, "description")) {
      return os_failure(*failed);
    }
    MemoryService* service = registered();
    if (service == nullptr) return os_failure(Faults<ServicesOp>::error(kErrorServiceDoesNotExist));
    service->description = description;
    manager_.record(concat("description ", name_));
    return {};
  }

  OsStatus set_failure_actions(const FailureActions& actions) override {
    if (auto failed = fail(ServicesOp::kSetFailureActions, "failure actions")) {
      return os_failure(*failed);
    }
    MemoryService* service = registered();
    if (service == nullptr) return os_failure(Faults<ServicesOp>::error(kErrorServiceDoesNotExist));
    service->failure_actions = actions;
    manager_.record(concat("failure actions ", name_));
    return {};
  }

  OsStatus start() override {
    if (auto failed = fail(ServicesOp::kStart, "start")) return os_failure(*failed);
    MemoryService* service = registered();
    if (service == nullptr) return os_failure(Faults<ServicesOp>::error(kErrorServiceDoesNotExist));
    // Anything but stopped counts as already running. A service left in kServiceStartPending by an
    // earlier start is refused here too.
    if (service->state != kServiceStopped) {
      manager_.record(concat("start ", name_, " failed"));
      return os_failure(Faults<ServicesOp>::error(kErrorServiceAlreadyRunning));
    }
    manager_.record(concat("start ", name_));
    // The start is accepted but never completes: the pid isn't set and on_running isn't called, so
    // later queries keep reporting the pending state.
    if (!service->reaches_running) {
      service->state = kServiceStartPending;
      return {};
    }
    service->state = kServiceRunning;
    service->pid = service->running_pid;
    // Called after state and pid are set, so a query made from the callback sees the service
    // running.
    if (service->on_running) service->on_running();
    return {};
  }

  OsStatus control_stop() override {
    if (auto failed = fail(ServicesOp::kControlStop, "stop")) return os_failure(*failed);
    MemoryService* service = registered();
    if (service == nullptr) return os_failure(Faults<ServicesOp>::error(kErrorServiceDoesNotExist));
    // Only a stopped service is refused, so one that is still start-pending can be stopped.
    if (service->state == kServiceStopped) {
      manager_.record(concat("stop ", name_, " failed"));
      return os_failure(Faults<ServicesOp>::error(kErrorServiceNotActive));
    }
    manager_.record(concat("stop ", name_));
    // The caller gets success while state and pid stay unchanged; only a later query shows that
    // the service didn't stop.
    if (!service->obeys_stop) return {};  // accepted, and never acted on
    service->state = kServiceStopped;
    service->pid = 0;
    if (service->on_stopped) service->on_stopped();
    return {};
  }

  // Only marks the entry. Until a handle to it closes, the name stays taken: a second delete and a
  // create_service of that name both fail with kErrorServiceMarkedForDelete.
  OsStatus remove() override {
    if (auto failed = fail(ServicesOp::kRemove, "delete")) return os_failure(*failed);
    MemoryService* service = manager_.find(name_);
    if (service == nullptr) return os_failure(Faults<ServicesOp>::error(kErrorServiceDoesNotExist));
    if (service->marked_for_delete) {
      manager_.record(concat("delete ", name_, " failed"));
      return os_failure(Faults<ServicesOp>::error(kErrorServiceMarkedForDelete));
    }
    service->marked_for_delete = true;
    manager_.record(concat("delete ", name_));
    return {};
  }

 private:
  // The armed failure of `op`, recorded as a failed call.
  std::optional<OsError> fail(ServicesOp op, const char* what) {
    auto error = manager_.faults.take(op);
    if (error) manager_.record(concat(what, " ", name_, " failed"));
    return error;
  }
  MemoryService* registered() { return manager_.find(name_); }

  MemoryServiceManager& manager_;
  std::string name_;
};

// Counts in the same open_handles_ as the service handles: a manager with one open service makes
// 2.
class MemoryOpenedManager final : public OpenedServiceManager {
 public:
  explicit MemoryOpenedManager(MemoryServiceManager& manager) : manager_(manager) {
    ++manager_.open_handles_;
  }
  ~MemoryOpenedManager() override {
    --manager_.open_handles_;
    manager_.record("close manager");
  }

  OsResult<std::unique_ptr<Service>> open_service(const std::string& name,
                                                  uint32_t access) override {
    // The access mask appears only in the event text; the handle isn't given it and so doesn't
    // limit its calls by it.
    const std::string event = concat("open ", name, " ", access);
    if (auto error = manager_.faults.take(ServicesOp::kOpenService)) {
      manager_.record(event + " failed");
      return os_failure(*error);
    }
    if (manager_.find(name) == nullptr) {
      manager_.record(event + " failed");
      return os_failure(Faults<ServicesOp>::error(kErrorServiceDoesNotExist));
    }
    manager_.record(event);
    return std::make_unique<MemoryServiceHandle>(manager_, name);
  }

  OsResult<std::unique_ptr<Service>> create_service(
      const ServiceRegistration& registration) override {
    const std::string event = concat("create ", registration.name);
    if (auto error = manager_.faults.take(ServicesOp::kCreateService)) {
      manager_.record(event + " failed");
      return os_failure(*error);
    }
    // The lookup folds ASCII case, so creating "DEMO" while "demo" is registered fails. The error
    // tells a live registration from one waiting to be erased.
    if (const MemoryService* old = manager_.find(registration.name)) {
      manager_.record(event + " failed");
      return os_failure(Faults<ServicesOp>::error(
          old->marked_for_delete ? kErrorServiceMarkedForDelete : kErrorServiceExists));
    }
    // Fields that the registration doesn't carry keep the defaults of MemoryService.
    MemoryService service;
    service.display_name = registration.display_name;
    service.command_line = registration.command_line;
    service.type = registration.type;
    service.start_type = registration.start_type;
    service.error_control = registration.error_control;
    MemoryService& made = manager_.add_service(registration.name, std::move(service));
    // Gets the stored entry itself, not a copy, so the hook can still change how the new service
    // behaves before the caller has a handle to start it.
    if (manager_.on_create) manager_.on_create(made);
    manager_.record(event);
    return std::make_unique<MemoryServiceHandle>(manager_, registration.name);
  }

 private:
  MemoryServiceManager& manager_;
};

// The query is counted even when it fails. An unknown service gives no value, while one set as
// stopped through set_service gives 0.
std::optional<uint32_t> MemoryServiceManager::process_id(const std::string& service) {
  ++queries_;
  if (faults.take(ServicesOp::kProcessId)) return std::nullopt;
  const MemoryService* found = find(service);
  if (found == nullptr) return std::nullopt;
  return found->pid;
}

OsResult<std::unique_ptr<OpenedServiceManager>> MemoryServiceManager::open_manager(
    uint32_t access) {
  const std::string event = concat("open manager ", access);
  if (auto error = faults.take(ServicesOp::kOpenManager)) {
    record(event + " failed");
    return os_failure(*error);
  }
  record(event);
  return std::make_unique<MemoryOpenedManager>(*this);
}

void MemoryServiceManager::set_service(const std::string& service, uint32_t pid) {
  // Makes the entry if there is none; an existing one keeps its other fields. Pid 0 means stopped,
  // and any other, such as 4242, means running.
  MemoryService& entry = services_[path_key(service)];
  entry.pid = pid;
  entry.state = pid == 0 ? kServiceStopped : kServiceRunning;
}

void MemoryServiceManager::remove_service(const std::string& service) {
  // Erases at once, without the marking step and regardless of open handles.
  services_.erase(path_key(service));
}

MemoryService& MemoryServiceManager::add_service(const std::string& name, MemoryService service) {
  // Replaces a whole existing entry, including its state and deletion mark, unlike set_service.
  // The returned reference is to the stored entry.
  return services_[path_key(name)] = std::move(service);
}

// Returns a pointer into the table, which must not be used after the entry is erased. Entries
// marked for deletion are found as well, so callers that care must check the mark.
MemoryService* MemoryServiceManager::find(const std::string& name) {
  const auto it = services_.find(path_key(name));
  return it == services_.end() ? nullptr : &it->second;
}

}  // namespace tavrel::memory
