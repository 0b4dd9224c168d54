#include "print_service/naming.h"

#include <array>
#include <limits>
#include <vector>

#include "base/path.h"
#include "base/text.h"

namespace tavrel {
namespace {

bool is_forbidden(char32_t c) {
  static constexpr std::u32string_view kForbidden = U"<>:\"/\\|?*";
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || kForbidden.find(c) != std::u32string_view::npos;
}

bool is_ascii_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

std::u32string trim_end(std::u32string text) {
  while (!text.empty() && is_white_space(text.back())) text.pop_back();
  return text;
}

std::u32string trim(std::u32string text) {
  text = trim_end(std::move(text));
  size_t start = 0;
  while (start < text.size() && is_white_space(text[start])) ++start;
  return text.substr(start);
}

constexpr std::array<std::u32string_view, 3> kTitleSuffixes = {U" - Notepad", U" - Paint",
                                                               U" - WordPad"};
constexpr std::array<std::u32string_view, 7> kTitlePrefixes = {U"Microsoft Word - ",
                                                               U"Microsoft Excel - ",
                                                               U"Microsoft PowerPoint - ",
                                                               U"Microsoft Outlook - ",
                                                               U"Notepad - ",
                                                               U"Untitled - ",
                                                               U"Visio-"};
constexpr size_t kLengthLimit = 120;
constexpr std::string_view kFallbackStem = "Printout";

// The last piece between '\' and '/' that is not blank, when the text looks
// like a path or an address.
std::u32string last_path_component(std::u32string text) {
  if (text.find(U'\\') == std::u32string::npos && text.find(U"://") == std::u32string::npos) {
    return text;
  }
  std::vector<std::u32string> pieces(1);
  for (char32_t c : text) {
    if (c == U'\\' || c == U'/') {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    if (!trim(*it).empty()) return *it;
  }
  return text;
}

std::u32string cut_extension(std::u32string text) {
  const size_t dot = text.rfind(U'.');
  if (dot == std::u32string::npos || dot == 0) return text;
  const std::u32string_view after = std::u32string_view(text).substr(dot + 1);
  if (after.empty() || after.size() > 5 || !is_ascii_letter(after[0])) return text;
  for (char32_t c : after) {
    if (!is_ascii_letter(c) && !is_ascii_digit(c)) return text;
  }
  text.resize(dot);
  return text;
}

std::u32string collapse_white_space(const std::u32string& text) {
  std::u32string out;
  bool pending_space = false;
  for (char32_t c : text) {
    if (is_white_space(c)) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out += U' ';
    pending_space = false;
    out += c;
  }
  return out;
}

// Device names Windows opens as devices whatever follows the first '.'. The
// part before the dot is compared without its trailing spaces, since Windows
// drops them ("NUL .1.pdf" is the NUL device), and COM and LPT count with the
// superscript digits too.
bool is_device_name(std::u32string_view text) {
  std::u32string_view base = text.substr(0, text.find(U'.'));
  while (!base.empty() && base.back() == U' ') base.remove_suffix(1);
  for (std::u32string_view name : {U"CON", U"PRN", U"AUX", U"NUL"}) {
    if (equal_ignoring_ascii_case(base, name)) return true;
  }
  if (base.size() != 4) return false;
  const char32_t digit = base[3];
  const bool is_digit =
      is_ascii_digit(digit) || digit == U'\u00B9' || digit == U'\u00B2' || digit == U'\u00B3';
  return is_digit && (equal_ignoring_ascii_case(base.substr(0, 3), U"COM") ||
                      equal_ignoring_ascii_case(base.substr(0, 3), U"LPT"));
}

}  // namespace

std::string printout_file_name(std::string_view title) {
  // Titles are handled as code points, so that the length limit counts
  // characters and a cut never splits one.
  std::u32string text = trim(code_points_from_utf8(title));
  size_t stars = 0;
  while (stars < text.size() && text[stars] == U'*') ++stars;
  text = trim(text.substr(stars));

  for (std::u32string_view suffix : kTitleSuffixes) {
    if (text.size() > suffix.size() &&
        equal_ignoring_ascii_case(std::u32string_view(text).substr(text.size() - suffix.size()),
                                  suffix)) {
      text.erase(text.size() - suffix.size());
      break;
    }
  }
  for (std::u32string_view prefix : kTitlePrefixes) {
    if (text.size() > prefix.size() &&
        equal_ignoring_ascii_case(std::u32string_view(text).substr(0, prefix.size()), prefix)) {
      text.erase(0, prefix.size());
      break;
    }
  }

  text = trim_end(last_path_component(std::move(text)));
  text = cut_extension(std::move(text));
  for (char32_t& c : text) {
    if (is_forbidden(c)) c = U' ';
  }
  text = collapse_white_space(text);
  if (text.size() > kLengthLimit) text.resize(kLengthLimit);

  size_t start = 0;
  size_t end = text.size();
  while (start < end && (text[start] == U'.' || text[start] == U' ')) ++start;
  while (end > start && (text[end - 1] == U'.' || text[end - 1] == U' ')) --end;
  text = text.substr(start, end - start);

  if (text.empty() || is_device_name(text)) return std::string(kFallbackStem);
  return utf8_from_code_points(text);
}

namespace {

// Puts candidate `number`'s ending on the first `base_size` characters of
// `path` (the folder joined with the stem), reusing its buffer.
void put_candidate_ending(std::string& path, size_t base_size, uint32_t number) {
  path.resize(base_size);
  if (number > 1) {
    path += " (";
    path += std::to_string(number);
    path += ')';
  }
  path += ".pdf";
}

}  // namespace

std::string pdf_candidate(const std::string& folder, const std::string& stem, uint32_t number) {
  std::string path = join_path(folder, stem);
  put_candidate_ending(path, path.size(), number);
  return path;
}

uint32_t free_pdf_number(Files& files, const std::string& folder, const std::string& stem,
                         uint32_t from) {
  // Anything at the path, even a dangling link, makes the name taken; the
  // number 1 stands for the plain name, so counting goes 1, 2, 3, ... The
  // folder and stem are joined once: a probe only changes the number.
  std::string path = join_path(folder, stem);
  const size_t base_size = path.size();
  for (uint32_t number = from == 0 ? 1 : from;; ++number) {
    put_candidate_ending(path, base_size, number);
    if (!files.attributes(path)) return number;
    if (number == std::numeric_limits<uint32_t>::max()) return number;
  }
}

std::string unique_pdf_path(Files& files, const std::string& folder, const std::string& stem) {
  return pdf_candidate(folder, stem, free_pdf_number(files, folder, stem));
}

}  // namespace tavrel
