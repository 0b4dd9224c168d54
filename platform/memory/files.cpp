/*
 * Serves file calls from one flat map of path keys to nodes, so the tree exists only in the text
 * of the keys: children are found by their parent key or prefix, and moving a folder rewrites the
 * keys below it. A call takes its armed fault before it looks at or changes a node. Open files
 * share a node's byte buffer, while open listings hold keys and look each one up again on
 * delivery. Both keep a reference to the MemoryFiles and update its counters, so it must outlive
 * them.
 */
#include "platform/memory/files.h"

#include <algorithm>
#include <cstring>

#include "base/path.h"
#include "platform/memory/security.h"

namespace tavrel::memory {
namespace {

// Cuts a key at its last backslash: "c:\a\b" gives "c:\a", and "c:\a" gives "c:". A key without a
// backslash gives an empty string, which parent_is_folder takes as no folder.
std::string parent_key(const std::string& key) {
  const size_t last = key.find_last_of('\\');
  if (last == std::string::npos) return {};
  return key.substr(0, last);
}

}  // namespace

// An open file with its own position over a buffer it shares with the node. Holding the shared_ptr
// keeps the bytes alive after the node is removed or replaced, and two open files on one node see
// each other's writes at once.
class MemoryFiles::MemoryFile final : public File {
 public:
  // position_ is worked out from the member data_, as the parameter has been moved from by then.
  // Members initialise in declaration order, so data_ must stay declared before position_.
  MemoryFile(MemoryFiles& files, std::string key, std::shared_ptr<std::vector<unsigned char>> data,
             bool readable, bool writable, bool append)
      : files_(files),
        key_(std::move(key)),
        data_(std::move(data)),
        readable_(readable),
        writable_(writable),
        position_(append ? data_->size() : 0),
        append_(append) {
    ++files_.open_files_;
  }
  ~MemoryFile() override {
    // The count drops before the callback, so an on_close that asks for open_files() no longer
    // finds this file in it.
    --files_.open_files_;
    if (files_.on_close) files_.on_close(key_);
  }

  OsResult<size_t> read(void* buffer, size_t size) override {
    if (auto error = files_.faults.take(FilesOp::kRead)) return os_failure(*error);
    if (!readable_) return os_failure(memory_error(kErrorAccessDenied));
    // Reading at the end succeeds with 0 bytes. The check also keeps the unsigned subtraction
    // below from wrapping.
    if (position_ >= data_->size()) return size_t{0};
    // With 10 bytes, position 8 and a request for 4, n is 2; the next read gives 0.
    const size_t n = std::min(size, data_->size() - position_);
    std::memcpy(buffer, data_->data() + position_, n);
    position_ += n;
    return n;
  }

  OsResult<size_t> write(const void* buffer, size_t size) override {
    if (auto error = files_.faults.take(FilesOp::kWrite)) return os_failure(*error);
    if (!writable_) return os_failure(memory_error(kErrorAccessDenied));
    // Append mode seeks to the present end at each write, not the end seen at opening. If the file
    // had 5 bytes then and another open file added 3, this write starts at 8 and overwrites
    // nothing.
    if (append_) position_ = data_->size();
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    // The buffer only grows: 3 bytes written at position 4 of a 5-byte file make it 7 long, while
    // a write that ends inside the old bytes leaves the rest in place.
    if (position_ + size > data_->size()) data_->resize(position_ + size);
    std::memcpy(data_->data() + position_, bytes, size);
    position_ += size;
    // Stamps the time only while the path still leads to this buffer, so writing to a removed file
    // doesn't touch a new one made under its path. find runs path_key on key_ again, so path_key
    // must leave a finished key unchanged.
    if (Node* node = files_.find(key_); node != nullptr && node->data == data_) {
      node->last_write = files_.now();
    }
    return size;
  }

  // Writes go straight to the shared buffer, so there is nothing to push out and only an armed
  // fault to report.
  OsStatus flush() override {
    if (auto error = files_.faults.take(FilesOp::kFlush)) return os_failure(*error);
    return {};
  }

 private:
  MemoryFiles& files_;
  std::string key_;
  std::shared_ptr<std::vector<unsigned char>> data_;
  bool readable_;
  bool writable_;
  size_t position_;
  bool append_;
};

// An empty string means a node made with no actor recorded; nullopt means there is no node.
std::optional<std::string> MemoryFiles::creator(const std::string& path) const {
  const Node* node = find(path);
  if (node == nullptr) return std::nullopt;
  return node->creator;
}

// The pointer stays good while other nodes come and go, as std::map doesn't move its elements, but
// not past the erasure of this node.
MemoryFiles::Node* MemoryFiles::find(const std::string& path) {
  const auto it = nodes_.find(path_key(path));
  return it == nodes_.end() ? nullptr : &it->second;
}

const MemoryFiles::Node* MemoryFiles::find(const std::string& path) const {
  const auto it = nodes_.find(path_key(path));
  return it == nodes_.end() ? nullptr : &it->second;
}

bool MemoryFiles::parent_is_folder(const std::string& path) const {
  const std::string parent = parent_key(path_key(path));
  if (parent.empty()) return false;
  // A drive root such as "c:" always exists.
  if (parent.size() == 2 && parent[1] == ':') return true;
  const auto it = nodes_.find(parent);
  // A link to a folder has `folder` set too, so is_link is tested as well: nothing can be created
  // below a link or renamed to a place there.
  return it != nodes_.end() && it->second.folder && !it->second.is_link;
}

// Passes on the buffer itself, not a copy, so the node shows what is written. The key is derived
// from node.name, so a node's name and its map key must be changed together, as rename does.
std::unique_ptr<File> MemoryFiles::open(Node& node, bool readable, bool writable, bool append) {
  return std::make_unique<MemoryFile>(*this, path_key(node.name), node.data, readable, writable,
                                      append);
}

std::optional<uint32_t> MemoryFiles::attributes(const std::string& path) {
  if (faults.take(FilesOp::kAttributes)) return std::nullopt;
  const Node* node = find(path);
  std::optional<uint32_t> attributes;
  if (node != nullptr && !node->attributes_unreadable) attributes = node->attributes;
  // Runs even when nothing stands at the path, but after the value is copied, so a swap made here
  // shows only in the next read. The hook may erase the node, so `node` must not be used after it.
  if (after_attributes_read) after_attributes_read(path);
  return attributes;
}

std::optional<PathSecurity> MemoryFiles::attributes_and_security(const std::string& path) {
  if (faults.take(FilesOp::kAttributesAndSecurity)) return std::nullopt;
  const Node* node = find(path);
  std::optional<PathSecurity> facts;
  if (node != nullptr) {
    // Attributes and descriptor are both gathered before the hook runs, so they describe the same
    // moment.
    facts = PathSecurity{node->attributes,
                         security != nullptr ? security->path_sddl(path) : std::nullopt};
  }
  if (after_attributes_read) after_attributes_read(path);
  return facts;
}

// The plain bool has no room for an error, so an armed fault looks like "not a file". A link
// answers for what it leads to.
bool MemoryFiles::is_file(const std::string& path) {
  if (faults.take(FilesOp::kIsFile)) return false;
  const Node* node = find(path);
  if (node == nullptr) return false;
  return node->is_link ? node->link_to_file : !node->folder;
}

OsResult<std::unique_ptr<File>> MemoryFiles::create_new(const std::string& path) {
  if (auto error = faults.take(FilesOp::kCreateNew)) return os_failure(*error);
  // Tested before the parent, so a path in use gives this error whatever its parent is. Folders
  // and links block the name as files do.
  if (find(path) != nullptr) return os_failure(memory_error(kErrorFileExists));
  if (!parent_is_folder(path)) return os_failure(memory_error(kErrorPathNotFound));
  Node node;
  node.name = path;
  node.order = next_order_++;
  node.last_write = now();
  if (actor) node.creator = actor();
  // Copying a node copies the pointer to its bytes, not the bytes; a separate buffer comes only
  // from a newly constructed Node.
  Node& made = nodes_[path_key(path)] = node;
  return open(made, /*readable=*/false, /*writable=*/true, /*append=*/false);
}

OsResult<std::unique_ptr<File>> MemoryFiles::open_read(const std::string& path) {
  if (auto error = faults.take(FilesOp::kOpenRead)) return os_failure(*error);
  Node* node = find(path);
  if (node == nullptr) return os_failure(memory_error(kErrorFileNotFound));
  // Refuses a link to a folder as well. A link to a file opens on the link node's own buffer, not
  // on another node's.
  if (node->folder) return os_failure(memory_error(kErrorAccessDenied));
  return open(*node, /*readable=*/true, /*writable=*/false, /*append=*/false);
}

OsResult<std::unique_ptr<File>> MemoryFiles::open_append(const std::string& path) {
  if (auto error = faults.take(FilesOp::kOpenAppend)) return os_failure(*error);
  Node* node = find(path);
  if (node == nullptr) {
    if (!parent_is_folder(path)) return os_failure(memory_error(kErrorPathNotFound));
    Node made;
    made.name = path;
    made.order = next_order_++;
    made.last_write = now();
    // Points at the copy in the map, since `made` ends with this block.
    node = &(nodes_[path_key(path)] = made);
  }
  if (node->folder) return os_failure(memory_error(kErrorAccessDenied));
  return open(*node, /*readable=*/false, /*writable=*/true, /*append=*/true);
}

OsStatus MemoryFiles::create_directory(const std::string& path,
                                       const std::optional<std::string>& sddl) {
  if (auto error = faults.take(FilesOp::kCreateDirectory)) return os_failure(*error);
  if (find(path) != nullptr) return os_failure(memory_error(kErrorAlreadyExists));
  if (!parent_is_folder(path)) return os_failure(memory_error(kErrorPathNotFound));
  add_folder(path);
  // add_folder also serves test set-up and leaves the creator empty, so the actor is filled in
  // afterwards.
  if (actor) nodes_[path_key(path)].creator = actor();
  if (security != nullptr && sddl) security->set(path, *sddl);
  return {};
}

OsStatus MemoryFiles::rename(const std::string& from, const std::string& to, bool replace) {
  const std::string from_key = path_key(from);
  const std::string to_key = path_key(to);
  const auto it = nodes_.find(from_key);
  if (it == nodes_.end()) return os_failure(memory_error(kErrorFileNotFound));
  if (!parent_is_folder(to)) return os_failure(memory_error(kErrorPathNotFound));
  // Must come before the target lookup, which would find the source as its own target and, with
  // `replace`, erase it.
  if (from_key == to_key) return {};
  if (const auto target = nodes_.find(to_key); target != nodes_.end()) {
    // A folder at the target is refused even with `replace`. Files open on a replaced file keep
    // its old bytes.
    if (!replace || target->second.folder) return os_failure(memory_error(kErrorAlreadyExists));
    nodes_.erase(target);
  }
  // The node and, for a folder, everything below it move.
  std::vector<std::pair<std::string, Node>> moved;
  // Moved nodes wait in a separate vector until the walk ends, so that it can't meet a key it has
  // just inserted.
  for (auto node = nodes_.begin(); node != nodes_.end();) {
    const std::string& key = node->first;
    // The added backslash keeps siblings out: moving "c:\a" takes "c:\a\x" along but not "c:\ab".
    if (key == from_key || key.starts_with(from_key + "\\")) {
      // Moving "c:\a" to "c:\z" turns "c:\a\x" into "c:\z" plus "\x", the text after the first 4
      // characters.
      std::string new_key = to_key + key.substr(from_key.size());
      Node n = std::move(node->second);
      // Names below the moved folder keep their own case. The cut counts characters of `from`, so
      // the stored name must begin with a spelling of the same length.
      n.name = key == from_key ? to : to + n.name.substr(from.size());
      moved.emplace_back(std::move(new_key), std::move(n));
      // Has to precede the erase, because `key` refers to the map entry's own key. The new key is
      // read from `moved`, as new_key has been moved from.
      if (security != nullptr) security->move(key, moved.back().first);
      node = nodes_.erase(node);
    } else {
      ++node;
    }
  }
  // Nodes keep their order number, so a renamed entry stays at its old place in listings.
  for (auto& [key, node] : moved) nodes_[key] = std::move(node);
  return {};
}

// The fault is taken here and not in rename, so move and move_replacing can be made to fail
// separately.
OsStatus MemoryFiles::move(const std::string& from, const std::string& to) {
  if (auto error = faults.take(FilesOp::kMove)) return os_failure(*error);
  return rename(from, to, /*replace=*/false);
}

OsStatus MemoryFiles::move_replacing(const std::string& from, const std::string& to) {
  if (auto error = faults.take(FilesOp::kMoveReplacing)) return os_failure(*error);
  return rename(from, to, /*replace=*/true);
}

OsStatus MemoryFiles::remove_file(const std::string& path) {
  if (auto error = faults.take(FilesOp::kRemoveFile)) return os_failure(*error);
  const auto it = nodes_.find(path_key(path));
  if (it == nodes_.end()) return os_failure(memory_error(kErrorFileNotFound));
  // A link to a folder may be removed as a file; only a real folder is refused.
  if (it->second.folder && !it->second.is_link) return os_failure(memory_error(kErrorAccessDenied));
  if ((it->second.attributes & kAttributeReadOnly) != 0) {
    return os_failure(memory_error(kErrorAccessDenied));
  }
  nodes_.erase(it);
  if (security != nullptr) security->forget(path);
  return {};
}

OsStatus MemoryFiles::remove_directory(const std::string& path) {
  if (auto error = faults.take(FilesOp::kRemoveDirectory)) return os_failure(*error);
  const std::string key = path_key(path);
  const auto it = nodes_.find(key);
  if (it == nodes_.end()) return os_failure(memory_error(kErrorFileNotFound));
  if (!it->second.folder) return os_failure(memory_error(kErrorDirectory));
  for (const auto& [other, node] : nodes_) {
    // Each deeper key counts, not just direct children. With the backslash, "c:\ab" doesn't make
    // "c:\a" count as not empty.
    if (other.starts_with(key + "\\")) return os_failure(memory_error(kErrorDirNotEmpty));
  }
  nodes_.erase(it);
  if (security != nullptr) security->forget(path);
  return {};
}

OsResult<std::vector<DirEntry>> MemoryFiles::list(const std::string& folder) {
  if (auto error = faults.take(FilesOp::kList)) return os_failure(*error);
  const Node* dir = find(folder);
  if (dir == nullptr || !dir->folder) return os_failure(memory_error(kErrorPathNotFound));
  const std::string key = path_key(folder);
  std::vector<std::pair<uint64_t, DirEntry>> found;
  for (const auto& [other, node] : nodes_) {
    // Keeps direct children only: for "c:\a", the key "c:\a\x" matches and "c:\a\x\y" doesn't.
    if (parent_key(other) != key) continue;
    DirEntry entry;
    entry.name = std::string(last_component(node.name));
    entry.attributes = node.attributes;
    // A size given through set_size wins over the buffer's length, so a large file can be shown
    // without holding its bytes.
    const auto reported = reported_sizes_.find(other);
    entry.size = reported != reported_sizes_.end() ? reported->second : node.data->size();
    entry.last_write = node.last_write;
    entry.reparse_tag = node.is_link ? 0xA000000Cu : 0;  // a symbolic link's tag
    found.emplace_back(node.order, std::move(entry));
  }
  // Compares order numbers alone; comparing whole pairs would need an ordering for DirEntry.
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<DirEntry> entries;
  for (auto& [order, entry] : found) entries.push_back(std::move(entry));
  return entries;
}

OsResult<std::vector<DirEntry>> MemoryFiles::list_until_failure(const std::string& folder) {
  auto entries = list(folder);
  if (!entries) return entries;
  for (size_t i = 0; i < entries->size(); ++i) {
    // With five entries and a fault armed after 2 calls, entries 0 and 1 pass, the fault fires at
    // i = 2 and two entries remain. The call still succeeds and the error code is dropped; only a
    // fault on kList fails it as a whole.
    if (faults.take(FilesOp::kListUntilFailure)) {
      entries->resize(i);
      break;
    }
  }
  return entries;
}

OsResult<uint64_t> MemoryFiles::file_size(const std::string& path) {
  if (auto error = faults.take(FilesOp::kFileSize)) return os_failure(*error);
  const Node* node = find(path);
  // set_size makes no node, so a path with just a reported size is still not found.
  if (node == nullptr) return os_failure(memory_error(kErrorFileNotFound));
  const auto reported = reported_sizes_.find(path_key(path));
  return reported != reported_sizes_.end() ? reported->second : node->data->size();
}

// Replaces the node at the path, with its flags, but leaves what is below it, as those nodes stand
// under their own keys.
void MemoryFiles::add_folder(const std::string& path) {
  Node node;
  node.folder = true;
  node.attributes = kAttributeDirectory;
  node.name = path;
  node.order = next_order_++;
  node.last_write = now();
  nodes_[path_key(path)] = node;
}

void MemoryFiles::add_file(const std::string& path, const std::string& content) {
  Node node;
  node.name = path;
  node.order = next_order_++;
  node.last_write = now();
  // Fills the new node's own buffer, so a file already open at this path keeps the earlier bytes.
  node.data->assign(content.begin(), content.end());
  nodes_[path_key(path)] = node;
}

void MemoryFiles::add_link(const std::string& path, bool to_file) {
  Node node;
  node.is_link = true;
  // A link to a folder counts as a folder wherever `folder` alone is tested, as in open_listing
  // and remove_directory.
  node.folder = !to_file;
  node.link_to_file = to_file;
  node.attributes = kAttributeReparsePoint | (to_file ? kAttributeArchive : kAttributeDirectory);
  node.name = path;
  node.order = next_order_++;
  nodes_[path_key(path)] = node;
}

void MemoryFiles::set_last_write(const std::string& path, uint64_t filetime) {
  // A missing path is silently passed over, as in the other set-up calls that look a node up.
  if (Node* node = find(path)) node->last_write = filetime;
}

void MemoryFiles::set_size(const std::string& path, uint64_t size) {
  // Kept beside the nodes under the path key, so it can be set before the file is added. Reads and
  // content() still use the real bytes.
  reported_sizes_[path_key(path)] = size;
}

bool MemoryFiles::exists(const std::string& path) const { return find(path) != nullptr; }

bool MemoryFiles::is_folder(const std::string& path) const {
  const Node* node = find(path);
  return node != nullptr && node->folder;
}

std::optional<std::string> MemoryFiles::content(const std::string& path) const {
  const Node* node = find(path);
  // Keeps a folder or missing path (nullopt) apart from an empty file (an empty string).
  if (node == nullptr || node->folder) return std::nullopt;
  return std::string(node->data->begin(), node->data->end());
}

std::vector<std::string> MemoryFiles::names_in(const std::string& folder) const {
  std::vector<std::pair<uint64_t, std::string>> found;
  const std::string key = path_key(folder);
  for (const auto& [other, node] : nodes_) {
    if (parent_key(other) == key)
      found.emplace_back(node.order, std::string(last_component(node.name)));
  }
  // No two nodes share an order number, so the name part of the pair doesn't decide the order.
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& [order, name] : found) names.push_back(std::move(name));
  return names;
}

OsStatus MemoryFiles::remove_file_even_read_only(const std::string& path) {
  if (auto error = faults.take(FilesOp::kRemoveFileEvenReadOnly)) return os_failure(*error);
  Node* node = find(path);
  if (node != nullptr && !node->folder) node->attributes &= ~kAttributeReadOnly;
  // Goes through remove_file, so a fault armed for kRemoveFile fails this call too, with the
  // attribute already cleared.
  return remove_file(path);
}

void MemoryFiles::set_read_only(const std::string& path) {
  if (Node* node = find(path)) node->attributes |= kAttributeReadOnly;
}

// Walks the child keys collected at opening and fetches each node only when its turn comes. A
// child whose key wasn't there at opening is not delivered.
class MemoryFiles::MemoryListing final : public Listing {
 public:
  MemoryListing(MemoryFiles& files, std::string folder, std::vector<std::string> keys)
      : files_(files), folder_(std::move(folder)), keys_(std::move(keys)) {
    // The increment happens inside the call, so the peak includes this listing: 2 open with a peak
    // of 2 become 3 and 3.
    files_.most_open_listings_ = std::max(files_.most_open_listings_, ++files_.open_listings_);
  }
  ~MemoryListing() override { --files_.open_listings_; }

  ListStep next(DirEntry& entry) override {
    while (next_ < keys_.size()) {
      const auto it = files_.nodes_.find(keys_[next_++]);
      if (it == files_.nodes_.end()) continue;  // removed since the listing opened
      const Node& node = it->second;
      // next_ has already moved on, so the following call continues with the next entry. `entry`
      // is left as it was.
      if (node.unreadable_entry) return ListStep::Unreadable;
      entry.name = std::string(last_component(node.name));
      entry.attributes = node.attributes;
      entry.size = node.data->size();
      entry.last_write = node.last_write;
      entry.reparse_tag = node.is_link ? 0xA000000Cu : 0;
      entry.name_lossy = node.lossy_name;
      return ListStep::Entry;
    }
    if (!ended_) {
      // Keeps the callback to one run per listing, however often next is called after the end. A
      // listing dropped early doesn't run it.
      ended_ = true;
      if (files_.on_listing_end) files_.on_listing_end(folder_);
    }
    return ListStep::End;
  }

 private:
  MemoryFiles& files_;
  std::string folder_;
  std::vector<std::string> keys_;
  size_t next_ = 0;
  bool ended_ = false;
};

std::optional<uint32_t> MemoryFiles::attributes_followed(const std::string& path) {
  if (faults.take(FilesOp::kAttributesFollowed)) return std::nullopt;
  const Node* node = find(path);
  if (node == nullptr || node->attributes_unreadable) return std::nullopt;
  if (!node->is_link) return node->attributes;
  // A link stores no target path, only its kind, so the attributes are made up from that.
  return node->link_to_file ? kAttributeArchive : kAttributeDirectory;
}

OsResult<std::unique_ptr<Listing>> MemoryFiles::open_listing(const std::string& folder) {
  if (auto error = faults.take(FilesOp::kOpenListing)) return os_failure(*error);
  const Node* dir = find(folder);
  if (dir == nullptr || !dir->folder) return os_failure(memory_error(kErrorPathNotFound));
  if (dir->unlistable) return os_failure(memory_error(kErrorAccessDenied));
  // Children follow their parent's key in the map, among its deeper entries.
  const std::string key = path_key(folder);
  const std::string prefix = key + "\\";
  std::vector<std::pair<uint64_t, std::string>> found;
  // Sorted keys put those with this prefix in one run, so the walk can start at its first key and
  // stop at the first key without it.
  for (auto it = nodes_.lower_bound(prefix); it != nodes_.end() && it->first.starts_with(prefix);
       ++it) {
    // Another backslash after the prefix marks a deeper entry: below "c:\a\", "c:\a\x" is kept and
    // "c:\a\x\y" skipped.
    if (it->first.find('\\', prefix.size()) == std::string::npos) {
      found.emplace_back(it->second.order, it->first);
    }
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> keys;
  keys.reserve(found.size());
  for (auto& [order, child] : found) keys.push_back(std::move(child));
  return std::make_unique<MemoryListing>(*this, folder, std::move(keys));
}

void MemoryFiles::set_unlistable(const std::string& folder) {
  if (Node* node = find(folder)) node->unlistable = true;
}

void MemoryFiles::set_unreadable_entry(const std::string& path) {
  if (Node* node = find(path)) node->unreadable_entry = true;
}

void MemoryFiles::set_attributes_unreadable(const std::string& path) {
  if (Node* node = find(path)) node->attributes_unreadable = true;
}

void MemoryFiles::set_lossy_name(const std::string& path) {
  if (Node* node = find(path)) node->lossy_name = true;
}

// Leaves `folder` set, so open_listing still shows the entries below, while parent_is_folder now
// refuses new ones there.
void MemoryFiles::swap_for_link(const std::string& folder) {
  Node* node = find(folder);
  if (node == nullptr || !node->folder) return;
  node->is_link = true;
  node->link_to_file = false;
  node->attributes = kAttributeReparsePoint | kAttributeDirectory;
}

}  // namespace tavrel::memory
