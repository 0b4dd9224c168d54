#pragma once
// The service manager in memory: the process id each service reports.

#include <map>

#include "platform/memory/faults.h"
#include "platform/memory/path.h"
#include "platform/services.h"

namespace tavrel::memory {

enum class ServicesOp { kProcessId };

class MemoryServiceManager final : public ServiceManager {
 public:
  std::optional<uint32_t> process_id(const std::string& service) override {
    ++queries_;
    if (faults.take(ServicesOp::kProcessId)) return std::nullopt;
    const auto it = pids_.find(path_key(service));
    if (it == pids_.end()) return std::nullopt;
    return it->second;
  }

  // A service that reports `pid` (0: stopped).
  void set_service(const std::string& service, uint32_t pid) { pids_[path_key(service)] = pid; }
  void remove_service(const std::string& service) { pids_.erase(path_key(service)); }
  int queries() const { return queries_; }

  Faults<ServicesOp> faults;

 private:
  std::map<std::string, uint32_t> pids_;
  int queries_ = 0;
};

}  // namespace tavrel::memory
