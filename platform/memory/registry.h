/*
 * Looks up text values in a flat map whose key joins subkey and value name, both folded by
 * path_key. Setting an existing pair replaces its text, and a missing pair reads as no value.
 */
#pragma once
// Machine-wide registry values in memory.

#include <map>

#include "platform/memory/path.h"
#include "platform/registry.h"

namespace tavrel::memory {

class MemoryRegistry final : public Registry {
 public:
  std::optional<std::string> machine_string(const std::string& subkey,
                                            const std::string& value) override {
    const auto it = values_.find(key(subkey, value));
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }

  // Test set-up: a REG_SZ value in the 64-bit view.
  void set(const std::string& subkey, const std::string& value, const std::string& text) {
    values_[key(subkey, value)] = text;
  }
  void remove(const std::string& subkey, const std::string& value) {
    values_.erase(key(subkey, value));
  }

 private:
  static std::string key(const std::string& subkey, const std::string& value) {
    // The newline keeps the two parts apart: without it, "ab" with "c" and "a" with "bc" would
    // share the key "abc".
    return path_key(subkey) + '\n' + path_key(value);
  }
  std::map<std::string, std::string> values_;
};

}  // namespace tavrel::memory
