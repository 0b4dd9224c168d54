#pragma once
// Environment variables kept in memory (names compare without regard to
// ASCII case, as Windows does).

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

  void set(const std::string& name, std::string value) {
    values_[path_key(name)] = std::move(value);
  }
  void unset(const std::string& name) { values_.erase(path_key(name)); }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace tavrel::memory
