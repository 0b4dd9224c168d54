/*
 * Joins a folder macro with a file name and passes it through windows_path to get a Z: path;
 * read_file stands apart.
 */
#include "tests/wine/support/wine.h"

#include <fstream>
#include <iterator>

namespace tavrel::wine_test {

std::string windows_path(const std::string& unix_path) {
  // Needs an absolute path: "/a/b" gives "Z:\a\b", but "a/b" gives "Z:a\b", relative to the
  // drive's current folder.
  std::string path = "Z:" + unix_path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string fixture(const std::string& name) {
  return windows_path(std::string(TAVREL_WINE_FIXTURES) + "/" + name);
}

std::string program(const std::string& file_name) {
  return windows_path(std::string(TAVREL_BIN_DIR) + "/" + file_name);
}

std::string test_program(const std::string& file_name) {
  return windows_path(std::string(TAVREL_TEST_BIN_DIR) + "/" + file_name);
}

std::string read_file(const std::string& path) {
  // Binary mode keeps CR LF pairs as they are.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace tavrel::wine_test
