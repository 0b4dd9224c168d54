#pragma once
// Files and folders kept in memory.

#include <map>

#include "platform/files.h"
#include "platform/memory/faults.h"
#include "platform/memory/path.h"

namespace tavrel::memory {

class MemoryFiles final : public Files {
 public:
  struct Node {
    uint32_t attributes = 0;
    bool is_file_followed = false;  // what the path is after following links
  };

  std::optional<uint32_t> attributes(const std::string& path) override {
    if (faults.take("attributes")) return std::nullopt;
    const auto it = nodes_.find(path_key(path));
    if (it == nodes_.end()) return std::nullopt;
    return it->second.attributes;
  }

  bool is_file(const std::string& path) override {
    if (faults.take("is_file")) return false;
    const auto it = nodes_.find(path_key(path));
    return it != nodes_.end() && it->second.is_file_followed;
  }

  void add_file(const std::string& path) { nodes_[path_key(path)] = Node{0x20, true}; }
  void add_folder(const std::string& path) {
    nodes_[path_key(path)] = Node{kAttributeDirectory, false};
  }
  void add(const std::string& path, Node node) { nodes_[path_key(path)] = node; }

  Faults faults;

 private:
  std::map<std::string, Node> nodes_;
};

}  // namespace tavrel::memory
