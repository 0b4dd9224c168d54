#pragma once
// File security kept in memory, by path (ASCII case ignored, as Windows does).

#include <map>

#include "platform/memory/faults.h"
#include "platform/memory/path.h"
#include "platform/security.h"

namespace tavrel::memory {

class MemoryFileSecurity final : public FileSecurity {
 public:
  std::optional<std::string> path_sddl(const std::string& path) override {
    ++reads_;
    if (faults.take("path_sddl")) return std::nullopt;
    const auto it = sddl_.find(path_key(path));
    if (it == sddl_.end()) return std::nullopt;
    return it->second;
  }

  void set(const std::string& path, std::string sddl) { sddl_[path_key(path)] = std::move(sddl); }
  void forget(const std::string& path) { sddl_.erase(path_key(path)); }
  // Follows a rename of the path (keys as path_key gives them).
  void move(const std::string& from, const std::string& to) {
    const auto it = sddl_.find(path_key(from));
    if (it == sddl_.end()) return;
    std::string sddl = std::move(it->second);
    sddl_.erase(it);
    sddl_[path_key(to)] = std::move(sddl);
  }
  int reads() const { return reads_; }

  Faults faults;

 private:
  std::map<std::string, std::string> sddl_;
  int reads_ = 0;
};

}  // namespace tavrel::memory
