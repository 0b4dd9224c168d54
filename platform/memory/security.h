#pragma once
// File security kept in memory, by path (ASCII case ignored, as Windows does).
// Safe to use from several threads.

#include <map>
#include <mutex>

#include "platform/errors.h"
#include "platform/memory/faults.h"
#include "platform/memory/path.h"
#include "platform/security.h"

namespace tavrel::memory {

class MemoryFileSecurity final : public FileSecurity {
 public:
  std::optional<std::string> path_sddl(const std::string& path) override {
    std::lock_guard lock(mutex_);
    ++reads_;
    if (faults.take("path_sddl")) return std::nullopt;
    const auto it = sddl_.find(path_key(path));
    if (it == sddl_.end()) return std::nullopt;
    return it->second;
  }

  // Keeps the stored owner (and group) and puts the DACL of `sddl` in place
  // of the stored one, marked protected. A path with nothing stored fails, as
  // a missing path would.
  OsStatus set_protected_dacl(const std::string& path, const std::string& sddl) override {
    std::lock_guard lock(mutex_);
    ++dacl_sets_;
    if (auto error = faults.take("set_protected_dacl")) return os_failure(*error);
    const auto it = sddl_.find(path_key(path));
    if (it == sddl_.end()) return os_failure(StringFaults::error(kErrorFileNotFound));
    const size_t dacl = sddl.find("D:");
    if (dacl == std::string::npos) return os_failure(StringFaults::error(/*ERROR_INVALID_PARAMETER=*/87));
    std::string entries = sddl.substr(dacl + 2);
    const size_t open = entries.find('(');
    const std::string flags = entries.substr(0, open);
    if (flags.find('P') == std::string::npos) entries.insert(entries.begin(), 'P');
    const std::string& old = it->second;
    const size_t old_dacl = old.find("D:", 2);
    it->second = old.substr(0, old_dacl) + "D:" + entries;
    return {};
  }

  void set(const std::string& path, std::string sddl) {
    std::lock_guard lock(mutex_);
    sddl_[path_key(path)] = std::move(sddl);
  }
  void forget(const std::string& path) {
    std::lock_guard lock(mutex_);
    sddl_.erase(path_key(path));
  }
  // Follows a rename of the path and of everything stored below it.
  void move(const std::string& from, const std::string& to) {
    std::lock_guard lock(mutex_);
    const std::string from_key = path_key(from);
    const std::string to_key = path_key(to);
    if (from_key == to_key) return;
    std::map<std::string, std::string> moved;
    for (auto it = sddl_.begin(); it != sddl_.end();) {
      if (it->first == from_key || it->first.starts_with(from_key + "\\")) {
        moved[to_key + it->first.substr(from_key.size())] = std::move(it->second);
        it = sddl_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& [key, sddl] : moved) sddl_[key] = std::move(sddl);
  }
  int reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
  }
  int dacl_sets() const {
    std::lock_guard lock(mutex_);
    return dacl_sets_;
  }
  // The paths with a descriptor stored, and the characters of those paths and
  // descriptors: what this keeps, for a benchmark to tell apart.
  size_t stored() const {
    std::lock_guard lock(mutex_);
    return sddl_.size();
  }
  size_t stored_text_bytes() const {
    std::lock_guard lock(mutex_);
    size_t bytes = 0;
    for (const auto& [key, sddl] : sddl_) bytes += key.size() + sddl.size();
    return bytes;
  }

  StringFaults faults;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> sddl_;
  int reads_ = 0;
  int dacl_sets_ = 0;
};

}  // namespace tavrel::memory
