#pragma once
// Files and folders kept in memory: a small file system with open-handle
// counting and failures on demand. Paths compare without regard to ASCII
// case; listings come in creation order.

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/files.h"
#include "platform/memory/faults.h"
#include "platform/memory/path.h"

namespace tavrel::memory {

class MemoryFileSecurity;

// The calls of Files and of its open files that a test can make fail.
enum class FilesOp {
  kAttributes,
  kAttributesAndSecurity,
  kIsFile,
  kCreateNew,
  kOpenRead,
  kOpenAppend,
  kCreateDirectory,
  kMove,
  kMoveReplacing,
  kRemoveFile,
  kRemoveDirectory,
  kList,
  kListUntilFailure,  // taken once per entry; the entries before the failing one are kept
  kFileSize,
  kRemoveFileEvenReadOnly,
  kAttributesFollowed,
  kOpenListing,
  kRead,
  kWrite,
  kFlush,
};

class MemoryFiles final : public Files {
 public:
  struct Node {
    bool folder = false;
    uint32_t attributes = kAttributeArchive;
    std::shared_ptr<std::vector<unsigned char>> data =
        std::make_shared<std::vector<unsigned char>>();
    uint64_t last_write = 0;
    uint64_t order = 0;         // creation order, for listings
    std::string name;           // as created (case kept)
    bool is_link = false;       // a reparse point: a link or junction
    bool link_to_file = false;  // what a link leads to, when followed
    std::string creator;        // who made it: `actor` at its creation
    bool unlistable = false;
    bool unreadable_entry = false;
    bool attributes_unreadable = false;
    bool lossy_name = false;
  };

  std::optional<uint32_t> attributes(const std::string& path) override;
  // The security part is the MemoryFileSecurity's record of the path (none
  // without one), read through its path_sddl.
  std::optional<PathSecurity> attributes_and_security(const std::string& path) override;
  bool is_file(const std::string& path) override;
  OsResult<std::unique_ptr<File>> create_new(const std::string& path) override;
  OsResult<std::unique_ptr<File>> open_read(const std::string& path) override;
  OsResult<std::unique_ptr<File>> open_append(const std::string& path) override;
  OsStatus create_directory(const std::string& path,
                            const std::optional<std::string>& sddl) override;
  OsStatus move(const std::string& from, const std::string& to) override;
  OsStatus move_replacing(const std::string& from, const std::string& to) override;
  OsStatus remove_file(const std::string& path) override;
  OsStatus remove_directory(const std::string& path) override;
  OsResult<std::vector<DirEntry>> list(const std::string& folder) override;
  // Fails part-way when kListUntilFailure is armed: each entry takes that
  // fault once, and the entries before the failing one are kept.
  OsResult<std::vector<DirEntry>> list_until_failure(const std::string& folder) override;
  OsResult<uint64_t> file_size(const std::string& path) override;
  // remove_file refuses a read-only file, as Windows does; this clears the
  // attribute first.
  OsStatus remove_file_even_read_only(const std::string& path) override;
  // A link followed gives a folder's or a file's attributes, as it leads to.
  std::optional<uint32_t> attributes_followed(const std::string& path) override;
  // The entries as they are when each is delivered: one removed meanwhile is
  // not delivered, one changed is delivered as it is now.
  OsResult<std::unique_ptr<Listing>> open_listing(const std::string& folder) override;

  // Test set-up. Parents are not required to exist for these.
  void add_folder(const std::string& path);
  void add_file(const std::string& path, const std::string& content = {});
  void add_link(const std::string& path, bool to_file);  // a reparse point
  void set_last_write(const std::string& path, uint64_t filetime);
  void set_size(const std::string& path, uint64_t size);  // a file that reports a size only
  void set_read_only(const std::string& path);

  // Walking a tree: a folder whose listing can't be opened, an entry its
  // listing reports as unreadable, a path whose attributes can't be read, and
  // a folder turned into a link to a folder in place (what is below it stays,
  // as what the link shows).
  void set_unlistable(const std::string& folder);
  void set_unreadable_entry(const std::string& path);
  void set_attributes_unreadable(const std::string& path);
  void swap_for_link(const std::string& folder);
  // A listing delivers the entry's name as one made lossy to be text.
  void set_lossy_name(const std::string& path);
  // Listings open now, and the most open at once so far.
  int open_listings() const { return open_listings_; }
  int most_open_listings() const { return most_open_listings_; }
  // Called when a listing has delivered its last entry, with the folder's
  // path as given; lets a test change the tree in the middle of a walk.
  std::function<void(const std::string& folder)> on_listing_end;

  bool exists(const std::string& path) const;
  bool is_folder(const std::string& path) const;
  std::optional<std::string> content(const std::string& path) const;
  // The paths directly in `folder`, in listing order.
  std::vector<std::string> names_in(const std::string& folder) const;

  // Files open now, from create_new/open_read/open_append.
  int open_files() const { return open_files_; }

  Faults<FilesOp> faults;
  // When set, folder descriptors given at creation are recorded there and
  // follow renames and removals.
  MemoryFileSecurity* security = nullptr;
  // The time a write stamps (FILETIME); tests may move it.
  std::function<uint64_t()> now = [] { return uint64_t{0}; };
  // Who makes files and folders now ("" for the process itself); each new
  // node records it, so tests can tell what was made while acting as a user.
  std::function<std::string()> actor;
  // Called after each read of a path's attributes (attributes() and
  // attributes_and_security()), with the path: a test swaps what stands
  // there between two reads this way.
  std::function<void(const std::string& path)> after_attributes_read;
  // Called as each open file is closed, with its path in key form
  // (path_key); tests use it to check when a file is closed.
  std::function<void(const std::string& key)> on_close;
  // The actor recorded when the path was made; none when nothing is there.
  std::optional<std::string> creator(const std::string& path) const;

 private:
  class MemoryFile;
  friend class MemoryFile;
  class MemoryListing;
  friend class MemoryListing;

  Node* find(const std::string& path);
  const Node* find(const std::string& path) const;
  bool parent_is_folder(const std::string& path) const;
  OsStatus rename(const std::string& from, const std::string& to, bool replace);
  std::unique_ptr<File> open(Node& node, bool readable, bool writable, bool append);

  std::map<std::string, Node> nodes_;
  std::map<std::string, uint64_t> reported_sizes_;
  uint64_t next_order_ = 0;
  int open_files_ = 0;
  int open_listings_ = 0;
  int most_open_listings_ = 0;
};

}  // namespace tavrel::memory
