/*
 * Declares the entry point to the service control manager; the opened manager and service classes
 * stay private to the implementation.
 */
#pragma once

#include "platform/services.h"

namespace tavrel::win32 {

class Win32ServiceManager final : public ServiceManager {
 public:
  std::optional<uint32_t> process_id(const std::string& service) override;
  OsResult<std::unique_ptr<OpenedServiceManager>> open_manager(uint32_t access) override;
};

}  // namespace tavrel::win32
