#pragma once
// The process's standard output and error, written as they are.

#include <string_view>

namespace tavrel::win32 {

enum class StandardStream { kOutput, kError };

// Writes the text (UTF-8) whole: as Unicode to a console, as the bytes to
// anything else (a file or a pipe), so a line feed stays one byte. Dropped
// when the stream is missing or a write fails: there is nowhere else to say it.
void write_standard(StandardStream stream, std::string_view text);

}  // namespace tavrel::win32
