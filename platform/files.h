#pragma once
// Files and folders.

#include <cstdint>
#include <optional>
#include <string>

namespace tavrel {

// File attribute bits as Windows defines them.
inline constexpr uint32_t kAttributeDirectory = 0x10;
inline constexpr uint32_t kAttributeReparsePoint = 0x400;

class Files {
 public:
  Files() = default;
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;
  virtual ~Files() = default;

  // The attributes of the path itself (a link is not followed); none when the
  // path can't be read.
  virtual std::optional<uint32_t> attributes(const std::string& path) = 0;

  // True when the path, after following links, exists and is not a folder;
  // any failure counts as false.
  virtual bool is_file(const std::string& path) = 0;
};

}  // namespace tavrel
