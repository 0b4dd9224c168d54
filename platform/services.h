#pragma once
// The service manager, as a client: what it reports of other services.

#include <cstdint>
#include <optional>
#include <string>

namespace tavrel {

class ServiceManager {
 public:
  ServiceManager() = default;
  ServiceManager(const ServiceManager&) = delete;
  ServiceManager& operator=(const ServiceManager&) = delete;
  virtual ~ServiceManager() = default;

  // The process id the named service reports (0 while it doesn't run);
  // none when the manager, the service or its status can't be read.
  virtual std::optional<uint32_t> process_id(const std::string& service) = 0;
};

}  // namespace tavrel
