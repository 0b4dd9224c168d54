/*
 * Checks the conversions between UTF-8, UTF-16 and code points, and the text helpers built around
 * them: trimming, comparing, joining and the wording of system errors. Conversions to UTF-8 and
 * from it never fail; what can't be represented becomes U+FFFD. Only code_points keeps unpaired
 * surrogates, so it loses nothing of a UTF-16 string.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

// A pair counts only as high then low. DE00 followed by D83D is two unpaired halves and gives two
// replacements.
TEST(Utf16ToUtf8, ReplacesEveryUnpairedSurrogate) {
  struct {
    std::u16string input;
    std::string want;
  } cases[] = {
      {u"", ""},
      {u"abc", "abc"},
      {u"\u00e9\u20ac", "\xc3\xa9\xe2\x82\xac"},
      {u"\U0001F600", "\xf0\x9f\x98\x80"},
      {std::u16string(1, char16_t(0xD83D)), "\xef\xbf\xbd"},
      {std::u16string(1, char16_t(0xDE00)), "\xef\xbf\xbd"},
      {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, "\xef\xbf\xbd\xef\xbf\xbd"},
      {std::u16string{u'a', char16_t(0xD83D), u'b'},
       "a\xef\xbf\xbd"
       "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_from_utf16(c.input), c.want);
}

// A sequence that began well and broke off gives one U+FFFD: E2 82 is a valid beginning. After ED
// the byte A0 isn't allowed, so ED A0 80 has no valid beginning longer than one byte and gives
// three.
TEST(Utf8ToUtf16, ReplacesEachMaximalInvalidSubpart) {
  struct {
    std::string input;
    std::u16string want;
  } cases[] = {
      {"", u""},
      {"a\xc3\xa9", u"a\u00e9"},
      {"\xf0\x9f\x98\x80", u"\U0001F600"},
      {"\xff", u"\uFFFD"},
      {"\xc3", u"\uFFFD"},                                // cut short at the end
      {"\xe2\x82", u"\uFFFD"},                            // one replacement for a broken beginning
      {"\xe2\x82x", u"\uFFFDx"},                          // decoding goes on at the breaking byte
      {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate is not text
      {"\xc0\xaf", u"\uFFFD\uFFFD"},                      // overlong
      {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(utf16_from_utf8(c.input), c.want) << c.input;
}

TEST(StringFromWidePtr, NullGivesEmptyTextAndStopsAtNul) {
  EXPECT_EQ(string_from_wide_ptr(nullptr), "");
  // The x after the first NUL must not show up in the result.
  const char16_t text[] = {u'h', u'i', 0, u'x', 0};
  EXPECT_EQ(string_from_wide_ptr(text), "hi");
  const char16_t broken[] = {char16_t(0xDC00), 0};
  EXPECT_EQ(string_from_wide_ptr(broken), "\xef\xbf\xbd");
}

TEST(OsErrorText, TrimsTheMessageAndShowsTheCodeSigned) {
  EXPECT_EQ(os_error_text_from(5, u"Access is denied.\r\n"), "Access is denied. (os error 5)");
  // The code is shown as a signed 32-bit number: 0x80070005 is 2147942405, less 4294967296 gives
  // -2147024891.
  EXPECT_EQ(os_error_text_from(0x80070005, u"x \t"), "x (os error -2147024891)");
  EXPECT_EQ(os_error_text_unknown(123, 123, 317),
            "OS Error 123 (FormatMessageW() returned error 317) (os error 123)");
  // The two codes may differ: the first is shown unsigned in the message, the second signed at the
  // end. The mask clears a bit that 0xC0000022 doesn't have, so the first stays 3221225506.
  EXPECT_EQ(os_error_text_unknown(0xC0000022u & ~0x10000000u, 0xD0000022, 15100),
            "OS Error 3221225506 (FormatMessageW() returned error 15100) (os error -805306334)");
  EXPECT_EQ(os_error_text_invalid(7, 7),
            "OS Error 7 (FormatMessageW() returned invalid UTF-16) (os error 7)");
}

TEST(Concat, JoinsTextAndNumbers) {
  // 4294967297 is 2^32 + 1, which would come out as 1 if it were cut to 32 bits.
  EXPECT_EQ(concat("job ", 7u, ": ", std::string("x"), ' ', -3, " ", uint64_t{4294967297}),
            "job 7: x -3 4294967297");
}

TEST(CodePoints, PairSurrogatesAndKeepUnpairedOnes) {
  EXPECT_EQ(code_points(u"a\U0001F600b"), U"a\U0001F600b");
  // The halves stand in the wrong order, so they stay two code points instead of forming a pair.
  EXPECT_EQ(code_points(std::u16string(u"\xDC00\xD800x")), (std::u32string{0xDC00, 0xD800, U'x'}));
  EXPECT_EQ(code_points(std::u16string(u"\xD800")), std::u32string(1, 0xD800));
  EXPECT_EQ(code_points_from_utf8("\xC3\xA9\xF0\x9F\x98\x80\xFF"), U"\u00E9\U0001F600\uFFFD");
}

TEST(CodePoints, BackToUtf8ReplacesWhatUtf8CantHold) {
  EXPECT_EQ(utf8_from_code_points(U"a\u00E9\u20AC\U0001F600"),
            "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  // Surrogates and values above 0x10FFFF have no UTF-8 form; each gives its own U+FFFD.
  EXPECT_EQ(utf8_from_code_points(std::u32string{0xD800, 0xDFFF, 0x110000}),
            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

// The zero-width space U+200B, the byte order mark U+FEFF and U+180E don't count as white space,
// though they show nothing or nearly nothing.
TEST(WhiteSpace, IsTheUnicodeSetAndTrimsBothEnds) {
  const struct {
    char32_t c;
    bool want;
  } cases[] = {
      {0x09, true},    {0x0D, true},    {0x20, true},    {0x85, true},   {0xA0, true},
      {0x1680, true},  {0x2000, true},  {0x200A, true},  {0x2028, true}, {0x2029, true},
      {0x202F, true},  {0x205F, true},  {0x3000, true},  {0x08, false},  {0x0E, false},
      {0x200B, false}, {0xFEFF, false}, {0x180E, false}, {U'a', false},  {0x1F, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_white_space(c.c), c.want) << uint32_t{c.c};
  EXPECT_EQ(trim_white_space(U"\u3000 a b\t\u00A0"), U"a b");
  EXPECT_EQ(trim_white_space(U" \u2028 "), U"");
  // Trimming leaves a byte order mark in place, so a caller that wants it gone has to strip it
  // separately.
  EXPECT_EQ(trim_white_space(U"\uFEFFa"), U"\uFEFFa");
}

// Setting the case bit on every byte would be wrong: "[" and "{" differ by 0x20 only, and so do
// the last bytes of C3 89 and C3 A9.
TEST(EqualIgnoringAsciiCase, FoldsOnlyAsciiLetters) {
  struct {
    std::string a, b;
    bool want;
  } cases[] = {
      {"FILE:", "file:", true}, {"\\\\.\\PIPE\\tavrel", "\\\\.\\pipe\\Tavrel", true},
      {"FILE:", "FILE", false}, {"\xc3\x89", "\xc3\xa9", false},  // E and e with acute: not ASCII
      {"[", "{", false},  // 0x5B and 0x7B differ by the case bit only
      {"", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equal_ignoring_ascii_case(c.a, c.b), c.want) << c.a;
    // The same rule on code points (titles and device names).
    EXPECT_EQ(equal_ignoring_ascii_case(code_points_from_utf8(c.a), code_points_from_utf8(c.b)),
              c.want)
        << c.a;
  }
}

}  // namespace
// Empty pieces count like others, so two pieces always have one separator between them: "" and "b"
// give "; b".
TEST(Join, PutsTheSeparatorBetweenEachTwoPieces) {
  struct {
    std::vector<std::string> pieces;
    std::string want;
  } cases[] = {
      {{}, ""}, {{"a"}, "a"}, {{"a", "b", "c"}, "a; b; c"}, {{"", "b"}, "; b"}, {{"a", ""}, "a; "},
  };
  for (const auto& c : cases) EXPECT_EQ(join(c.pieces, "; "), c.want);
}

}  // namespace tavrel
