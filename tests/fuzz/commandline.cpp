// Command-line quoting and splitting: any arguments written by
// program_command_line split back into exactly themselves, and the words of
// any line survive being written again.
#include "base/commandline.h"

#include <algorithm>
#include <vector>

#include "tests/fuzz/check.h"

namespace tavrel::fuzz {
namespace {

// Pieces of the input, each a length byte then that many UTF-16 units, so
// that every unit (NUL, a quote, a lone surrogate) can stand in any piece.
std::vector<std::u16string> pieces(const uint8_t* data, size_t size) {
  std::vector<std::u16string> out;
  size_t at = 0;
  while (at < size) {
    const size_t wanted = data[at++];
    const size_t count = std::min(wanted, (size - at) / 2);
    out.push_back(units_from_bytes(data + at, count * 2));
    at += count * 2;
    if (count < wanted) break;
  }
  return out;
}

// A program path holds no double quote; Windows allows none in a path.
std::u16string without_quotes(std::u16string text) {
  std::erase(text, u'"');
  return text;
}

}  // namespace

int commandline(const uint8_t* data, size_t size) {
  std::vector<std::u16string> words = pieces(data, size);
  if (!words.empty()) {
    words[0] = without_quotes(words[0]);
    const std::vector<std::u16string> arguments(words.begin() + 1, words.end());
    check(split_command_line(program_command_line(words[0], arguments)) == words,
          "split(program_command_line(program, args)) gives program and args exactly");
    for (const std::u16string& argument : arguments) {
      const std::vector<std::u16string> alone{u"p", argument};
      check(split_command_line(u"p " + quote_argument(argument)) == alone,
            "one quoted argument splits back into itself");
    }
  }

  // Any line: its words, written again, split into the same words.
  const std::u16string line = units_from_bytes(data, size);
  const std::vector<std::u16string> split = split_command_line(line);
  check(split == split_command_line(line), "splitting is deterministic");
  check(split.empty() == line.empty(), "only an empty line gives no words");
  if (!split.empty()) {
    check(split[0].find(u'"') == std::u16string::npos, "the program path keeps no quote");
    const std::vector<std::u16string> rest(split.begin() + 1, split.end());
    check(split_command_line(program_command_line(split[0], rest)) == split,
          "the words of any line survive being written again");
  }
  return 0;
}

}  // namespace tavrel::fuzz
