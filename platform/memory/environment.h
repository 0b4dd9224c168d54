#pragma once
// Environment variables kept in memory (names compare without regard to
// ASCII case, as Windows does), and a set system folder.

#include <map>

#include "platform/environment.h"
#include "platform/memory/path.h"

namespace tavrel::memory {

class MemoryEnvironment final : public Environment {
 public:
  std::optional<std::string> variable(const std::string& name) override {
    const auto it = values_.find(path_key(name));
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }

  std::string system_dir() override { return system_dir_; }

  void set(const std::string& name, std::string value) {
    values_[path_key(name)] = std::move(value);
  }
  void unset(const std::string& name) { values_.erase(path_key(name)); }
  void set_system_dir(std::string dir) { system_dir_ = std::move(dir); }

 private:
  std::map<std::string, std::string> values_;
  std::string system_dir_ = "C:\\Windows\\system32";
};

}  // namespace tavrel::memory
