#pragma once
// Reading printer.log back in tests, natively and under Wine.

#include <string>
#include <string_view>
#include <vector>

namespace tavrel::testing_support {

// The texts of a log's lines without their time stamp and CR LF. A line too
// short for a stamp, or a last one without CR LF, is given whole, so that a
// test comparing texts sees it.
inline std::vector<std::string> log_texts(std::string_view content) {
  constexpr size_t kStamp = 20;  // "yyyy-mm-dd hh:mm:ss "
  std::vector<std::string> texts;
  for (size_t at = 0; at < content.size();) {
    const size_t end = content.find("\r\n", at);
    if (end == std::string_view::npos) {
      texts.emplace_back(content.substr(at));
      break;
    }
    const std::string_view line = content.substr(at, end - at);
    texts.emplace_back(line.size() >= kStamp ? line.substr(kStamp) : line);
    at = end + 2;
  }
  return texts;
}

}  // namespace tavrel::testing_support
