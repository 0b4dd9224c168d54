/*
 * Checks the rule that decides whether a process at the other end of the pipe may hand in a
 * printout. judge_pipe_client gets plain facts (process ids, parent, image path, system folder)
 * and gives a verdict with the refusal text, so no real process or pipe is needed. The spooler
 * itself is accepted by its process id alone. Another process needs the spooler as its parent and
 * the image of a known print helper lying directly in the system folder.
 */
#include "print_service/client.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace tavrel {
namespace {

// These two numbers are also written out as "700" and "900" in the expected texts below, so they
// have to change together.
constexpr uint32_t kSpooler = 700;
constexpr uint32_t kClient = 900;
constexpr const char* kSystem = "C:\\Windows\\system32";

// Facts for a client that isn't the spooler. With the defaults its parent and system folder are
// right, so a case that gives only an image path tests that path alone.
PipeClientFacts helper(std::string image, std::optional<uint32_t> parent = kSpooler,
                       std::string system = kSystem) {
  return {kClient, kSpooler, parent, std::move(image), std::move(system)};
}

// The parent is passed as text because an unreadable one appears as "unknown"; the same word
// stands in for an empty image path.
std::string refused(const std::string& image, const std::string& parent) {
  return concat("refused a connection from process 900 (", image, ", started by ", parent,
                "; the print spooler is 700): not the print spooler or one of its print helpers");
}

TEST(JudgePipeClient, AcceptsOnlyTheSpoolerAndItsHelpersInTheSystemFolder) {
  // Paths are compared without regard to letter case and with trailing backslashes of the system
  // folder dropped, but the folder must match as a whole: "system32x" and "system32\\spool" are
  // both refused. An empty system folder matches nothing. A missing client or spooler id is
  // refused with its own text, before parent and path matter.
  const struct {
    const char* what;
    PipeClientFacts facts;
    std::string refusal;  // "" when accepted
  } cases[] = {
      {"the spooler itself, any path, no parent", {kSpooler, kSpooler, std::nullopt, "", ""}, ""},
      {"the spooler with a strange path", {kSpooler, kSpooler, 1, "D:\\x.exe", kSystem}, ""},
      {"filter pipeline host", helper("C:\\Windows\\system32\\printfilterpipelinesvc.exe"), ""},
      {"isolation host", helper("C:\\Windows\\system32\\printisolationhost.exe"), ""},
      {"mixed letter case", helper("C:\\WINDOWS\\System32\\PrintIsolationHost.exe"), ""},
      {"system folder with trailing backslashes",
       helper("C:\\Windows\\system32\\PrintFilterPipelineSvc.EXE", kSpooler,
              "C:\\Windows\\System32\\\\"),
       ""},
      {"in a subfolder", helper("C:\\Windows\\system32\\spool\\printisolationhost.exe"),
       refused("C:\\Windows\\system32\\spool\\printisolationhost.exe", "700")},
      {"in another folder", helper("C:\\Temp\\printisolationhost.exe"),
       refused("C:\\Temp\\printisolationhost.exe", "700")},
      {"a folder that only begins like the system folder",
       helper("C:\\Windows\\system32x\\printisolationhost.exe"),
       refused("C:\\Windows\\system32x\\printisolationhost.exe", "700")},
      {"started by another parent", helper("C:\\Windows\\system32\\printisolationhost.exe", 5),
       refused("C:\\Windows\\system32\\printisolationhost.exe", "5")},
      {"unknown parent", helper("C:\\Windows\\system32\\printisolationhost.exe", std::nullopt),
       refused("C:\\Windows\\system32\\printisolationhost.exe", "unknown")},
      {"empty system folder", helper("C:\\Windows\\system32\\printisolationhost.exe", kSpooler, ""),
       refused("C:\\Windows\\system32\\printisolationhost.exe", "700")},
      {"no backslash", helper("printisolationhost.exe"), refused("printisolationhost.exe", "700")},
      {"image path unknown", helper(""), refused("unknown", "700")},
      {"another program in the system folder", helper("C:\\Windows\\system32\\cmd.exe"),
       refused("C:\\Windows\\system32\\cmd.exe", "700")},
      // U+0130 lower-cases to two characters: the folder grows by one byte
      // pair, and still equals the system folder lower-cased the same way.
      {"lower-casing changes the length",
       helper("C:\\\xC4\xB0NDIR\\printisolationhost.exe", kSpooler, "C:\\\xC4\xB0ndir"), ""},
      {"a final sigma in the folder",
       helper("C:\\\xCE\x9F\xCE\xA3\\printisolationhost.exe", kSpooler, "C:\\\xCE\xBF\xCF\x82"),
       ""},
      {"the client's process unknown",
       {std::nullopt, kSpooler, kSpooler, "x", kSystem},
       "refused a connection from the client's process isn't known: not the print spooler or "
       "one of its print helpers"},
      {"the spooler's process unknown",
       {kClient, std::nullopt, kSpooler, "x", kSystem},
       "refused a connection from the print spooler's process isn't known: not the print "
       "spooler or one of its print helpers"},
  };
  // An accepted client must also have an empty refusal, so one column of the table gives both
  // expected values.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ClientVerdict verdict = judge_pipe_client(c.facts);
    EXPECT_EQ(verdict.accepted, c.refusal.empty());
    EXPECT_EQ(verdict.refusal, c.refusal);
  }
}

}  // namespace
}  // namespace tavrel
