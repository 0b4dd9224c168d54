#pragma once
// The state of other Windows services, as the service manager reports it.

#include <cstdint>
#include <optional>
#include <string>

namespace tavrel {

class ServiceQueries {
 public:
  ServiceQueries() = default;
  ServiceQueries(const ServiceQueries&) = delete;
  ServiceQueries& operator=(const ServiceQueries&) = delete;
  virtual ~ServiceQueries() = default;

  // The process id the named service reports (0 while it doesn't run);
  // none when the manager, the service or its status can't be read.
  virtual std::optional<uint32_t> process_id(const std::string& service) = 0;
};

}  // namespace tavrel
