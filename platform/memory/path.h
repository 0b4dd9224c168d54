#pragma once
// Windows paths compare without regard to ASCII case; the in-memory areas
// key their maps this way.

#include <string>
#include <string_view>

namespace tavrel::memory {

inline std::string path_key(std::string_view path) {
  std::string key(path);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '/') c = '\\';
  }
  return key;
}

}  // namespace tavrel::memory
