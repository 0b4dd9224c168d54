#pragma once
// Files that forward every call to another Files and keep, in a
// MemoryFileSecurity, the descriptor given when a folder is made, following
// renames and removals. Lets a Windows test use real folders with file
// security kept in memory (Wine stores none).

#include "platform/files.h"
#include "platform/memory/security.h"

namespace tavrel::memory {

class TrackingFiles final : public ForwardingFiles {
 public:
  TrackingFiles(Files& inner, MemoryFileSecurity& security)
      : ForwardingFiles(inner), security_(security) {}

  // The attributes from the inner area's own open of the path; the
  // security from memory.
  std::optional<PathSecurity> attributes_and_security(const std::string& path) override {
    auto facts = inner().attributes_and_security(path);
    if (facts) facts->sddl = security_.path_sddl(path);
    return facts;
  }
  OsStatus create_directory(const std::string& path,
                            const std::optional<std::string>& sddl) override {
    auto made = inner().create_directory(path, sddl);
    if (made && sddl) security_.set(path, *sddl);
    return made;
  }
  OsStatus move(const std::string& from, const std::string& to) override {
    auto moved = inner().move(from, to);
    if (moved) security_.move(from, to);
    return moved;
  }
  OsStatus move_replacing(const std::string& from, const std::string& to) override {
    auto moved = inner().move_replacing(from, to);
    if (moved) {
      security_.forget(to);
      security_.move(from, to);
    }
    return moved;
  }
  OsStatus remove_file(const std::string& path) override {
    auto removed = inner().remove_file(path);
    if (removed) security_.forget(path);
    return removed;
  }
  OsStatus remove_directory(const std::string& path) override {
    auto removed = inner().remove_directory(path);
    if (removed) security_.forget(path);
    return removed;
  }
  OsStatus remove_file_even_read_only(const std::string& path) override {
    auto removed = inner().remove_file_even_read_only(path);
    if (removed) security_.forget(path);
    return removed;
  }

 private:
  MemoryFileSecurity& security_;
};

}  // namespace tavrel::memory
