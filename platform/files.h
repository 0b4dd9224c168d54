#pragma once
// Files and folders. Paths are Windows paths as UTF-8 text; the Win32 side
// gives an absolute drive path to the system in its extended-length form.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/path.h"
#include "base/result.h"
#include "platform/errors.h"

namespace tavrel {

// File attribute bits as Windows defines them.
inline constexpr uint32_t kAttributeReadOnly = 0x01;
inline constexpr uint32_t kAttributeDirectory = 0x10;
inline constexpr uint32_t kAttributeNormal = 0x80;
inline constexpr uint32_t kAttributeArchive = 0x20;
inline constexpr uint32_t kAttributeReparsePoint = 0x400;

// An open file. Closed when destroyed.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  virtual ~File() = default;

  // Reads up to `size` bytes; 0 at the end of the file.
  [[nodiscard]] virtual OsResult<size_t> read(void* buffer, size_t size) = 0;
  // Writes up to `size` bytes; the count written may be short.
  [[nodiscard]] virtual OsResult<size_t> write(const void* buffer, size_t size) = 0;
  // Flushes the file's buffers to disk.
  [[nodiscard]] virtual OsStatus flush() = 0;
};

// Writes the whole buffer, going on after short writes; `written` (when
// given) grows by every byte that reached the file, also before a failure.
[[nodiscard]] OsStatus write_all(File& file, const void* buffer, size_t size,
                                 uint64_t* written = nullptr);

// One entry of a folder listing, from the listing's own data.
struct DirEntry {
  std::string name;
  uint32_t attributes = 0;
  uint64_t size = 0;
  uint64_t last_write = 0;   // 100-ns units since 1601 (FILETIME)
  uint32_t reparse_tag = 0;  // for reparse points
  // The name held an unpaired surrogate, replaced to make it text, so a path
  // made with it names no entry (set by listings only).
  bool name_lossy = false;
};

// What one step of a listing gave.
enum class ListStep {
  Entry,       // an entry, filled in
  Unreadable,  // the listing reported an entry it couldn't deliver
  End,         // no more entries
};

// A folder listing that delivers its entries one at a time and keeps none of
// them, so that a walk's memory doesn't grow with a folder's size. Closed
// when destroyed.
class Listing {
 public:
  Listing() = default;
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;
  virtual ~Listing() = default;

  // The next entry in the file system's order, without "." and "..", into
  // `entry` (its buffers are reused). After End every call gives End.
  virtual ListStep next(DirEntry& entry) = 0;
};

// What one open of a path itself (a link is not followed) tells, read from
// that one handle: its attributes, and its owner and DACL as SDDL text.
struct PathSecurity {
  uint32_t attributes = 0;
  std::optional<std::string> sddl;  // none when the security can't be read
};

class Files {
 public:
  Files() = default;
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;
  virtual ~Files() = default;

  // The attributes of the path itself (a link is not followed); none when the
  // path can't be read.
  virtual std::optional<uint32_t> attributes(const std::string& path) = 0;

  // The attributes and the security of the path itself, from one handle
  // opened on it (a link or junction is opened itself, never followed), so
  // that nothing swapped in between can make the two disagree. None when
  // the path can't be opened.
  virtual std::optional<PathSecurity> attributes_and_security(const std::string& path) = 0;

  // True when the path, after following links, exists and is not a folder;
  // any failure counts as false.
  virtual bool is_file(const std::string& path) = 0;

  // A new file for writing only, shared for read, write and delete; fails
  // when anything (a file, folder or link) has that name. Never follows a link.
  [[nodiscard]] virtual OsResult<std::unique_ptr<File>> create_new(const std::string& path) = 0;

  // An existing file for reading, shared for read, write and delete.
  [[nodiscard]] virtual OsResult<std::unique_ptr<File>> open_read(const std::string& path) = 0;

  // A file for appending only (no write lands anywhere but at the end), made
  // when missing; shared for read, write and delete.
  [[nodiscard]] virtual OsResult<std::unique_ptr<File>> open_append(const std::string& path) = 0;

  // Makes one folder; `sddl` (when given) is its security descriptor.
  // Fails with kErrorAlreadyExists when the name is taken.
  [[nodiscard]] virtual OsStatus create_directory(const std::string& path,
                                                  const std::optional<std::string>& sddl) = 0;

  // Renames without replacing anything at `to`.
  [[nodiscard]] virtual OsStatus move(const std::string& from, const std::string& to) = 0;

  // Renames, replacing a file at `to`.
  [[nodiscard]] virtual OsStatus move_replacing(const std::string& from, const std::string& to) = 0;

  // Deletes a file (a link itself, never its target).
  [[nodiscard]] virtual OsStatus remove_file(const std::string& path) = 0;

  // Deletes an empty folder.
  [[nodiscard]] virtual OsStatus remove_directory(const std::string& path) = 0;

  // The entries of a folder, in the file system's order, without "." and "..".
  [[nodiscard]] virtual OsResult<std::vector<DirEntry>> list(const std::string& folder) = 0;

  // The entries of a folder, in the file system's order, as far as the
  // listing goes: when it fails part-way, the entries read before the failure
  // (the failure itself is dropped). An error only when the folder can't be
  // listed at all; a folder that is empty gives no entries.
  [[nodiscard]] virtual OsResult<std::vector<DirEntry>> list_until_failure(
      const std::string& folder) = 0;

  // The size of a file, links followed.
  [[nodiscard]] virtual OsResult<uint64_t> file_size(const std::string& path) = 0;

  // Deletes a file, also when it is read-only (the attribute is cleared
  // first).
  [[nodiscard]] virtual OsStatus remove_file_even_read_only(const std::string& path) = 0;

  // --- Walking a tree ---

  // The attributes of what the path leads to: a link or junction is
  // followed, so one that leads to a folder gives that folder's. None when
  // the path or its target can't be read.
  virtual std::optional<uint32_t> attributes_followed(const std::string& path) = 0;

  // A listing of the folder, delivered entry by entry; an error when the
  // folder can't be listed at all (missing, not a folder, no access).
  [[nodiscard]] virtual OsResult<std::unique_ptr<Listing>> open_listing(
      const std::string& folder) = 0;
};

// Files that forward every call to an inner Files: a decorator or a test
// double derives from it and overrides only what it changes, so a call added
// to Files is added here once and no wrapper falls back to anything else.
class ForwardingFiles : public Files {
 public:
  explicit ForwardingFiles(Files& inner) : inner_(inner) {}

  std::optional<uint32_t> attributes(const std::string& path) override {
    return inner_.attributes(path);
  }
  std::optional<PathSecurity> attributes_and_security(const std::string& path) override {
    return inner_.attributes_and_security(path);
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
    return inner_.create_directory(path, sddl);
  }
  OsStatus move(const std::string& from, const std::string& to) override {
    return inner_.move(from, to);
  }
  OsStatus move_replacing(const std::string& from, const std::string& to) override {
    return inner_.move_replacing(from, to);
  }
  OsStatus remove_file(const std::string& path) override { return inner_.remove_file(path); }
  OsStatus remove_directory(const std::string& path) override {
    return inner_.remove_directory(path);
  }
  OsResult<std::vector<DirEntry>> list(const std::string& folder) override {
    return inner_.list(folder);
  }
  OsResult<std::vector<DirEntry>> list_until_failure(const std::string& folder) override {
    return inner_.list_until_failure(folder);
  }
  OsResult<uint64_t> file_size(const std::string& path) override { return inner_.file_size(path); }
  OsStatus remove_file_even_read_only(const std::string& path) override {
    return inner_.remove_file_even_read_only(path);
  }
  std::optional<uint32_t> attributes_followed(const std::string& path) override {
    return inner_.attributes_followed(path);
  }
  OsResult<std::unique_ptr<Listing>> open_listing(const std::string& folder) override {
    return inner_.open_listing(folder);
  }

 protected:
  Files& inner() { return inner_; }

 private:
  Files& inner_;
};

}  // namespace tavrel
