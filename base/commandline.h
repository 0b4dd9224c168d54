#pragma once
// Command lines as the C runtime splits them, on UTF-16 text so that every
// unit, an unpaired surrogate too, passes through unchanged.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// The words of a command line by the C runtime's convention: the first (the
// program path) ends at a blank outside quotes and takes backslashes as they
// are; the others follow the backslash-and-quote rules. An empty line gives no
// words.
std::vector<std::u16string> split_command_line(std::u16string_view line);

// Which arguments are written between double quotes. Either way a quote
// inside is escaped; enclosing an argument that holds one too keeps its
// escaped quotes inside a quoted run, which programs that re-read their
// command line by their own rules still take as one argument.
enum class Enclose {
  kEmptyOrBlank,       // empty, or holding a blank or tab
  kEmptyBlankOrQuote,  // the same, or holding a double quote
};

// One argument written so that split_command_line gives it back unchanged.
std::u16string quote_argument(std::u16string_view argument,
                              Enclose enclose = Enclose::kEmptyOrBlank);

// A command line of words that hold no double quote (Windows paths): each
// word between double quotes, one blank between them.
std::u16string quoted_command_line(std::initializer_list<std::u16string_view> words);

// The command line for `program`: its path in quotes, then each argument
// after one blank.
std::u16string program_command_line(std::u16string_view program,
                                    const std::vector<std::u16string>& arguments,
                                    Enclose enclose = Enclose::kEmptyOrBlank);

}  // namespace tavrel
