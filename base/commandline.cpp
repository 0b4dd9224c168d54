/*
 * Splits a command line into words and writes words into a line that splits back the same way. The
 * two directions treat the program path and the arguments differently: split_command_line reads
 * the first word without any backslash rules, so program_command_line writes it through
 * quoted_command_line, unescaped, and passes just the arguments through quote_argument. A change
 * to the rules of one direction needs the matching change in the other.
 */
#include "base/commandline.h"

namespace tavrel {
namespace {

bool is_blank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::vector<std::u16string> split_command_line(std::u16string_view line) {
  std::vector<std::u16string> words;
  if (line.empty()) return words;

  // The program path: quotes only switch quoting, backslashes are plain.
  size_t i = 0;
  std::u16string first;
  bool quoted = false;
  for (; i < line.size(); ++i) {
    const char16_t c = line[i];
    if (c == u'"') {
      quoted = !quoted;
    } else if (is_blank(c) && !quoted) {
      break;
    } else {
      first += c;
    }
  }
  // Pushed even when it is empty, so element 0 is the program's place whatever the line starts
  // with: " a" gives "" and then "a".
  words.push_back(std::move(first));

  for (;;) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i >= line.size()) return words;
    std::u16string word;
    quoted = false;
    while (i < line.size()) {
      const char16_t c = line[i];
      if (c == u'\\') {
        size_t backslashes = 0;
        while (i < line.size() && line[i] == u'\\') {
          ++backslashes;
          ++i;
        }
        // Backslashes are special just before a quote. Three and a quote give one backslash and a
        // literal quote; two and a quote give one backslash, and the quote then switches quoting.
        // With no quote after them they stay as they are, so C:\dir keeps its single backslash.
        if (i < line.size() && line[i] == u'"') {
          word.append(backslashes / 2, u'\\');
          if (backslashes % 2 == 1) {
            word += u'"';
            ++i;
          }
          // An even count leaves the quote to switch quoting below.
        } else {
          word.append(backslashes, u'\\');
        }
        continue;
      }
      if (c == u'"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
          word += u'"';  // "" inside quotes: one literal quote, quoting stays on
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
        continue;
      }
      if (is_blank(c) && !quoted) break;
      word += c;
      ++i;
    }
    // A pair of quotes with nothing between them arrives here as an empty word and still counts as
    // an argument.
    words.push_back(std::move(word));
  }
}

std::u16string quote_argument(std::u16string_view argument, Enclose when) {
  const std::u16string_view enclosing = when == Enclose::kEmptyOrBlank ? u" \t" : u" \t\"";
  const bool enclose =
      argument.empty() || argument.find_first_of(enclosing) != std::u16string_view::npos;
  std::u16string out;
  if (enclose) out += u'"';
  size_t backslashes = 0;
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // The run of backslashes is held back until the next character shows how to write it. Before a
    // quote each is doubled and one more escapes the quote, so one backslash and a quote become
    // three backslashes and a quote.
    if (c == u'"') {
      out.append(2 * backslashes + 1, u'\\');
    } else {
      out.append(backslashes, u'\\');
    }
    backslashes = 0;
    out += c;
  }
  // A run at the end stands right before the closing quote, so it is doubled; otherwise its last
  // backslash would escape that quote. Without enclosing quotes nothing follows, and the run is
  // written as it is.
  out.append(enclose ? 2 * backslashes : backslashes, u'\\');
  if (enclose) out += u'"';
  return out;
}

std::u16string quoted_command_line(std::initializer_list<std::u16string_view> words) {
  std::u16string line;
  for (std::u16string_view word : words) {
    // Each word adds at least its two quotes, so the line is empty only before the first word,
    // even if that word is empty.
    if (!line.empty()) line += u' ';
    line += u'"';
    line += word;
    line += u'"';
  }
  return line;
}

std::u16string program_command_line(std::u16string_view program,
                                    const std::vector<std::u16string>& arguments, Enclose enclose) {
  std::u16string line = quoted_command_line({program});
  for (const std::u16string& argument : arguments) {
    line += u' ';
    line += quote_argument(argument, enclose);
  }
  return line;
}

}  // namespace tavrel
