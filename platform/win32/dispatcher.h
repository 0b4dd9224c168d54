#pragma once

#include "platform/dispatcher.h"

namespace tavrel::win32 {

// One service per process: the entry, the handler and the status handle are
// process-wide, as the service manager's callbacks carry no object.
class Win32Dispatcher final : public ServiceDispatcher {
 public:
  OsStatus run(const std::string& service_name, std::function<void()> service_main) override;
  bool register_handler(const std::string& service_name,
                        std::function<uint32_t(uint32_t)> handler) override;
  void report(ServiceReport report) override;
};

}  // namespace tavrel::win32
