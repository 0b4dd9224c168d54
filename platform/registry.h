#pragma once
// Reading the machine-wide registry.

#include <optional>
#include <string>

namespace tavrel {

class Registry {
 public:
  Registry() = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;
  virtual ~Registry() = default;

  // One REG_SZ value under HKEY_LOCAL_MACHINE\`subkey`, read through the
  // 64-bit view, of at most 2048 bytes with its NUL; the text up to the first
  // NUL. None when the key or value is missing, of another type, too long or
  // closed to us.
  virtual std::optional<std::string> machine_string(const std::string& subkey,
                                                    const std::string& value) = 0;
};

}  // namespace tavrel
