// UTF-8 and UTF-16 conversion against the reference readings: the same code
// points, one U+FFFD per maximal invalid part, valid text out, and the round
// trip on valid input.
#include "base/text.h"
#include "tests/fuzz/check.h"
#include "tests/fuzz/reference.h"

namespace tavrel::fuzz {

int utf(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::u16string wide = utf16_from_utf8(bytes);
  check(wide == encode_utf16(decode_utf8_replacing(bytes)),
        "UTF-8 to UTF-16 reads the reference's code points and replacements");
  check(is_valid_utf16(wide), "UTF-8 to UTF-16 gives valid UTF-16");
  if (decode_utf8_strict(bytes)) {
    check(utf8_from_utf16(wide) == bytes, "valid UTF-8 comes back unchanged");
  }

  const std::u16string units = units_from_bytes(data, size);
  const std::string narrow = utf8_from_utf16(units);
  check(narrow == encode_utf8(decode_utf16_replacing(units)),
        "UTF-16 to UTF-8 reads the reference's code points and replacements");
  check(decode_utf8_strict(narrow).has_value(), "UTF-16 to UTF-8 gives valid UTF-8");
  const bool valid = is_valid_utf16(units);
  check(valid == is_well_formed_utf16(units), "UTF-16 validity as the reference judges it");
  if (valid) check(utf16_from_utf8(narrow) == units, "valid UTF-16 comes back unchanged");

  std::u16string terminated = units;
  terminated += u'\0';
  const size_t nul = units.find(u'\0');
  check(string_from_wide_ptr(terminated.c_str()) ==
            utf8_from_utf16(std::u16string_view(units).substr(0, nul)),
        "a system string is read up to its first NUL");
  return 0;
}

}  // namespace tavrel::fuzz
