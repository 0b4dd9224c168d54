#include "print_service/naming.h"

#include <gtest/gtest.h>

#include "platform/memory/files.h"

namespace tavrel {
namespace {

std::string repeat(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

TEST(PrintoutFileName, TitlesBecomeSafeStems) {
  const struct {
    std::string title;
    std::string want;
  } cases[] = {
      {"Microsoft Word - Quarterly report.docx", "Quarterly report"},
      {"Untitled - Notepad", "Untitled"},
      {"*Untitled - Notepad", "Untitled"},
      {"**memo", "memo"},
      {"  * x*memo", "x memo"},
      {"Visio-", "Visio-"},
      {"Visio-Plan", "Plan"},
      {"microsoft excel - Budget Q3.xlsx", "Budget Q3"},
      {"Notepad - a - Notepad", "a"},
      {"C:\\Users\\clerk\\Documents\\Plan.rev2.pdf", "Plan.rev2"},
      {"Report\\", "Report"},
      {"\\ \\", "Printout"},
      {"a/b", "a b"},
      {"https://example.com/docs/index.html", "index"},
      {"notes.final", "notes"},
      {"notes.finals", "notes.finals"},
      {"Release 2.0", "Release 2.0"},
      {".htaccess", "htaccess"},
      {"report.", "report"},
      {"archive.tar.gz", "archive.tar"},
      {"a:b|c", "a b c"},
      {"a\t\r\nb\xC2\xA0\xC2\xA0"
       "c\xE3\x80\x80"
       "d",
       "a b c d"},
      {"x\x01y\x7F"
       "z\xC2\x85w\xC2\x9F"
       "v",
       "x y z w v"},
      {"<>:\"/\\|?*", "Printout"},
      {"", "Printout"},
      {" \t\xE2\x80\xA8 ", "Printout"},
      {". . ..", "Printout"},
      {"..a..", "a"},
      // Bidi marks are not white space and stay.
      {"\xE2\x80\x8F"
       "abc",
       "\xE2\x80\x8F"
       "abc"},
      // Invalid UTF-8 becomes U+FFFD, never a broken name.
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      // Device names, in any case and with any extension.
      {"con", "Printout"},
      {"CON.report", "Printout"},
      {"aux.txt", "Printout"},
      {"Com7", "Printout"},
      {"lpt1.memo", "Printout"},
      {"prn", "Printout"},
      {"NUL", "Printout"},
      {"LPT0", "Printout"},
      {"COM", "COM"},
      {"COM10", "COM10"},
      {"CONSOLE", "CONSOLE"},
      {"LPTX", "LPTX"},
      {"NULL", "NULL"},
      // The part before the dot counts without its trailing spaces.
      {"NUL .1", "Printout"},
      {"con  .x.y", "Printout"},
      {"aux\t.a.b", "Printout"},
      // Superscript digits make device names too.
      {"COM\xC2\xB9", "Printout"},
      {"lpt\xC2\xB2.x.y", "Printout"},
      {"LPT\xC2\xB3", "Printout"},
      {"COM\xE2\x81\xB4", "COM\xE2\x81\xB4"},  // superscript four is not one
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printout_file_name(c.title), c.want) << "title: " << c.title;
  }
}

TEST(PrintoutFileName, LimitCountsCharactersNotBytesOrUnits) {
  const std::string e_acute = "\xC3\xA9";
  const std::string astral = "\xF0\x9F\x98\x80";  // two UTF-16 units, four bytes
  const struct {
    std::string title;
    std::string want;
  } cases[] = {
      {repeat(e_acute, 130), repeat(e_acute, 120)},
      {repeat(astral, 121), repeat(astral, 120)},
      {repeat("a", 119) + astral + "bc", repeat("a", 119) + astral},
      {repeat("a", 119) + " b", repeat("a", 119)},  // the cut leaves a trailing space
      {repeat("x", 120), repeat("x", 120)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printout_file_name(c.title), c.want);
  }
}

TEST(PrintoutFileName, AnyTitleGivesOneSafeName) {
  // Every byte value at every place: the stem stays one name inside the folder.
  for (int byte = 0; byte < 256; ++byte) {
    const std::string title =
        std::string("..\\..\\") + static_cast<char>(byte) + "x" + static_cast<char>(byte);
    const std::string stem = printout_file_name(title);
    ASSERT_FALSE(stem.empty());
    EXPECT_EQ(stem.find_first_of("<>:\"/\\|?*"), std::string::npos) << byte;
    EXPECT_NE(stem.front(), '.');
    EXPECT_NE(stem.back(), ' ');
    EXPECT_NE(stem, "..");
  }
}

TEST(UniquePdfPath, TakesTheFirstFreeNumberFromTwo) {
  memory::MemoryFiles files;
  files.add_folder("C:\\job");
  EXPECT_EQ(unique_pdf_path(files, "C:\\job", "Plan"), "C:\\job\\Plan.pdf");
  files.add_file("C:\\job\\plan.PDF");
  EXPECT_EQ(unique_pdf_path(files, "C:\\job", "Plan"), "C:\\job\\Plan (2).pdf");
  files.add_file("C:\\job\\Plan (2).pdf");
  EXPECT_EQ(unique_pdf_path(files, "C:\\job", "Plan"), "C:\\job\\Plan (3).pdf");
  // A folder or a link takes a name as well as a file does.
  files.add_folder("C:\\job\\Plan (3).pdf");
  files.add_link("C:\\job\\Plan (4).pdf", /*to_file=*/true);
  EXPECT_EQ(unique_pdf_path(files, "C:\\job", "Plan"), "C:\\job\\Plan (5).pdf");
  EXPECT_EQ(free_pdf_number(files, "C:\\job", "Plan", 7), 7u);
  EXPECT_EQ(pdf_candidate("C:\\job\\", "a", 1), "C:\\job\\a.pdf");
}

TEST(UniquePdfPath, EachProbeNamesItsOwnNumberAcrossDigitWidths) {
  // The probes reuse one path buffer: a longer number before a shorter one,
  // or a digit width crossed, must still give exactly each candidate's name.
  const struct {
    const char* folder;
    uint32_t taken_up_to;  // "Plan.pdf" and "Plan (2).pdf" to this are taken
    uint32_t from;
    uint32_t want;
    const char* want_path;
  } cases[] = {
      {"C:\\job", 0, 1, 1, "C:\\job\\Plan.pdf"},
      {"C:\\job", 9, 1, 10, "C:\\job\\Plan (10).pdf"},
      {"C:\\job\\", 12, 1, 13, "C:\\job\\Plan (13).pdf"},
      {"C:\\job", 100, 1, 101, "C:\\job\\Plan (101).pdf"},
      {"C:\\job", 100, 50, 101, "C:\\job\\Plan (101).pdf"},
      {"C:\\job", 3, 0, 4, "C:\\job\\Plan (4).pdf"},
  };
  for (const auto& c : cases) {
    memory::MemoryFiles files;
    files.add_folder("C:\\job");
    for (uint32_t n = 1; n <= c.taken_up_to; ++n) {
      files.add_file(pdf_candidate("C:\\job", "Plan", n));
    }
    EXPECT_EQ(free_pdf_number(files, c.folder, "Plan", c.from), c.want) << c.taken_up_to;
    EXPECT_EQ(pdf_candidate(c.folder, "Plan", c.want), c.want_path) << c.taken_up_to;
  }
  EXPECT_EQ(pdf_candidate("C:\\job", "a", 2), "C:\\job\\a (2).pdf");
  EXPECT_EQ(pdf_candidate("C:\\job", "a", UINT32_MAX), "C:\\job\\a (4294967295).pdf");
  EXPECT_EQ(pdf_candidate("", "a", 0), "a.pdf");
}

}  // namespace
}  // namespace tavrel
