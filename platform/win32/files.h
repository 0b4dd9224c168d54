#pragma once

#include "platform/files.h"

namespace tavrel::win32 {

class Win32Files final : public Files {
 public:
  std::optional<uint32_t> attributes(const std::string& path) override;
  bool is_file(const std::string& path) override;
};

}  // namespace tavrel::win32
