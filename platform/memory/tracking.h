#pragma once
// Files that forward every call to another Files and keep, in a
// MemoryFileSecurity, the descriptor given when a folder is made, following
// renames and removals. Lets a Windows test use real folders with file
// security kept in memory (Wine stores none).

#include "platform/files.h"
#include "platform/memory/security.h"

namespace tavrel::memory {

class TrackingFiles final : public Files {
 public:
  TrackingFiles(Files& inner, MemoryFileSecurity& security) : inner_(inner), security_(security) {}

  std::optional<uint32_t> attributes(const std::string& path) override {
    return inner_.attributes(path);
  }
  bool is_file(const std::string& path) override { return inner_.is_file(path); }
  OsResult<std::unique_ptr<File>> create_new(const std::string& path) override {
    return inner_.create_new(path);
  }
  OsResult<std::unique_ptr<File>> open_read(const std::string& path) override {
    return inner_.open_read(path);
  }
  OsResult<std::unique_ptr<File>> open_append(const std::string& path) override {
    return inner_.open_append(path);
  }
  OsStatus create_directory(const std::string& path,
                            const std::optional<std::string>& sddl) override {
    auto made = inner_.create_directory(path, sddl);
    if (made && sddl) security_.set(path, *sddl);
    return made;
  }
  OsStatus move(const std::string& from, const std::string& to) override {
    auto moved = inner_.move(from, to);
    if (moved) security_.move(from, to);
    return moved;
  }
  OsStatus move_replacing(const std::string& from, const std::string& to) override {
    auto moved = inner_.move_replacing(from, to);
    if (moved) {
      security_.forget(to);
      security_.move(from, to);
    }
    return moved;
  }
  OsStatus remove_file(const std::string& path) override {
    auto removed = inner_.remove_file(path);
    if (removed) security_.forget(path);
    return removed;
  }
  OsStatus remove_directory(const std::string& path) override {
    auto removed = inner_.remove_directory(path);
    if (removed) security_.forget(path);
    return removed;
  }
  OsResult<std::vector<DirEntry>> list(const std::string& folder) override {
    return inner_.list(folder);
  }
  OsResult<std::vector<DirEntry>> list_until_failure(const std::string& folder) override {
    return inner_.list_until_failure(folder);
  }
  OsResult<uint64_t> file_size(const std::string& path) override { return inner_.file_size(path); }
  std::optional<uint32_t> attributes_followed(const std::string& path) override {
    return inner_.attributes_followed(path);
  }
  OsResult<std::unique_ptr<Listing>> open_listing(const std::string& folder) override {
    return inner_.open_listing(folder);
  }

 private:
  Files& inner_;
  MemoryFileSecurity& security_;
};

}  // namespace tavrel::memory
