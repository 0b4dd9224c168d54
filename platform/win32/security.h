#pragma once

#include "platform/security.h"

namespace tavrel::win32 {

class Win32FileSecurity final : public FileSecurity {
 public:
  std::optional<std::string> path_sddl(const std::string& path) override;
  OsStatus set_protected_dacl(const std::string& path, const std::string& sddl) override;
};

}  // namespace tavrel::win32
