/*
 * Each entry pairs a name with a function that drives a Files object through real calls and checks
 * contents, sizes, attributes and error codes with gtest expectations. A runner takes the table
 * from files_cases() and calls a case with the Files to test and a folder path. Cases touch the
 * implementation only through the Files interface, so the same expectations hold for every side
 * they are run against. Small helpers make a file, read one back whole and reduce a result to its
 * error code. Inside a case the order matters, since later steps use the files and folders that
 * earlier ones made, moved or removed.
 */
#pragma once
// One table of cases for the files area, run against the in-memory side
// natively and the Win32 side under Wine, so that the fake answers as the
// real one does. Each case works in a folder of its own that exists and is
// empty.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files.h"

namespace tavrel::testing_support {

struct FilesCase {
  // Plain function pointers take only lambdas without captures, so a case gets everything it works
  // on through the two arguments.
  const char* name;
  void (*run)(Files& files, const std::string& dir);
};

// The whole content of a file, or "<error text>" when it can't be read.
inline std::string read_whole_file(Files& files, const std::string& path) {
  auto file = files.open_read(path);
  if (!file) return "<" + file.error().text + ">";
  std::string out;
  char buffer[7];  // odd-sized reads go on until the end
  while (true) {
    // With full reads, "hello, world" takes three rounds: 7 bytes, then 5, then 0, which ends the
    // loop. A short read alone doesn't end it.
    auto got = (*file)->read(buffer, sizeof buffer);
    if (!got || *got == 0) break;
    out.append(buffer, *got);
  }
  return out;
}

// Makes a file with `content`, closed again.
inline void make_file(Files& files, const std::string& path, const std::string& content) {
  auto file = files.create_new(path);
  // ASSERT_TRUE needs a function that returns void, and on failure it leaves only this helper: the
  // calling case goes on with its next line.
  ASSERT_TRUE(file) << path << ": " << file.error().text;
  ASSERT_TRUE(write_all(**file, content.data(), content.size()));
}

// The OS error code of a failed call; 0 when it worked.
template <class T>
uint32_t code_of(const OsResult<T>& result) {
  // With 0 for success, comparing against an expected error code also fails when the call works
  // although it should have been refused.
  return result ? 0 : result.error().code;
}

inline const std::vector<FilesCase>& files_cases() {
  // Built on the first call and kept until the program ends, so the reference stays valid for a
  // runner that holds on to it.
  static const std::vector<FilesCase> cases = {
      {"create_new refuses a taken name and a missing folder",
       [](Files& files, const std::string& dir) {
         const std::string path = join_path(dir, "a.pdf");
         make_file(files, path, "hello, world");
         EXPECT_EQ(read_whole_file(files, path), "hello, world");
         EXPECT_EQ(code_of(files.create_new(path)), kErrorFileExists);
         ASSERT_TRUE(files.create_directory(join_path(dir, "sub"), std::nullopt));
         // A folder that has the name gives the same code as a file does.
         EXPECT_EQ(code_of(files.create_new(join_path(dir, "sub"))), kErrorFileExists);
         // The missing part is the parent "none", so this is a missing path and not a missing
         // file.
         EXPECT_EQ(code_of(files.create_new(join_path(dir, "none\\a.pdf"))), kErrorPathNotFound);
         // The refused calls must not have touched the file: a create that truncated it first
         // would give an empty content here.
         EXPECT_EQ(read_whole_file(files, path), "hello, world");
         EXPECT_EQ(files.file_size(path), 12u);
       }},
      {"create_directory tells a missing parent from a taken name",
       [](Files& files, const std::string& dir) {
         // Delivery makes the deepest folder first and goes up only on a
         // missing parent, so these codes decide how many calls it makes.
         ASSERT_TRUE(files.create_directory(join_path(dir, "there"), std::nullopt));
         make_file(files, join_path(dir, "file"), "");
         // One missing level and two give the same code, and so do a folder and a file that hold
         // the name. The caller can't tell the members of either pair apart.
         const struct {
           const char* path;
           uint32_t code;
         } cases[] = {
             {"missing\\job", kErrorPathNotFound},
             {"missing\\deeper\\job", kErrorPathNotFound},
             {"there", kErrorAlreadyExists},
             {"file", kErrorAlreadyExists},
         };
         for (const auto& c : cases) {
           EXPECT_EQ(code_of(files.create_directory(join_path(dir, c.path), std::nullopt)), c.code)
               << c.path;
         }
         // The same kind of nested path works once its parent exists, which shows that the earlier
         // refusals came from the parent.
         EXPECT_TRUE(files.create_directory(join_path(dir, "there\\job"), std::nullopt));
       }},
      {"open_append adds at the end and makes a missing file",
       [](Files& files, const std::string& dir) {
         const std::string path = join_path(dir, "log");
         // Each round opens the file anew. The second open finds the 5 bytes of "one\r\n"; an open
         // that truncated would leave only "two\r\n".
         for (const std::string line : {"one\r\n", "two\r\n"}) {
           auto file = files.open_append(path);
           ASSERT_TRUE(file) << file.error().text;
           ASSERT_TRUE(write_all(**file, line.data(), line.size()));
         }
         EXPECT_EQ(read_whole_file(files, path), "one\r\ntwo\r\n");
         EXPECT_EQ(files.file_size(path), 10u);
       }},
      {"move never replaces, move_replacing replaces a file",
       [](Files& files, const std::string& dir) {
         const std::string a = join_path(dir, "a");
         const std::string b = join_path(dir, "b");
         make_file(files, a, "new");
         make_file(files, b, "old");
         // The refused move must leave `a` in place as well, since move_replacing needs it as its
         // source.
         EXPECT_EQ(code_of(files.move(a, b)), kErrorAlreadyExists);
         EXPECT_EQ(read_whole_file(files, b), "old");
         ASSERT_TRUE(files.move_replacing(a, b));
         EXPECT_EQ(read_whole_file(files, b), "new");
         EXPECT_FALSE(files.attributes(a));
         // By now `a` is gone, so the source is what is missing. In the next line the source
         // exists and the target's folder doesn't, which gives the other code.
         EXPECT_EQ(code_of(files.move(a, join_path(dir, "c"))), kErrorFileNotFound);
         EXPECT_EQ(code_of(files.move(b, join_path(dir, "none\\b"))), kErrorPathNotFound);
       }},
      {"a folder moves with what is in it",
       [](Files& files, const std::string& dir) {
         ASSERT_TRUE(files.create_directory(join_path(dir, "s"), std::nullopt));
         make_file(files, join_path(dir, "s\\x"), "1");
         ASSERT_TRUE(files.move(join_path(dir, "s"), join_path(dir, "t")));
         EXPECT_EQ(read_whole_file(files, join_path(dir, "t\\x")), "1");
         EXPECT_FALSE(files.attributes(join_path(dir, "s")));
       }},
      {"remove_directory needs an empty folder",
       [](Files& files, const std::string& dir) {
         const std::string sub = join_path(dir, "sub");
         ASSERT_TRUE(files.create_directory(sub, std::nullopt));
         make_file(files, join_path(sub, "x"), "1");
         EXPECT_EQ(code_of(files.remove_directory(sub)), kErrorDirNotEmpty);
         // The file has to go first: the folder can be removed only once nothing is left in it.
         ASSERT_TRUE(files.remove_file(join_path(sub, "x")));
         EXPECT_EQ(code_of(files.remove_file(join_path(sub, "x"))), kErrorFileNotFound);
         ASSERT_TRUE(files.remove_directory(sub));
         EXPECT_FALSE(files.attributes(sub));
       }},
      {"attributes and is_file tell files, folders and nothing apart",
       [](Files& files, const std::string& dir) {
         make_file(files, join_path(dir, "f"), "x");
         ASSERT_TRUE(files.create_directory(join_path(dir, "d"), std::nullopt));
         const auto file = files.attributes(join_path(dir, "f"));
         ASSERT_TRUE(file);
         // Only the directory bit is tested, because the value is a set of flags and may carry
         // others.
         EXPECT_EQ(*file & kAttributeDirectory, 0u);
         const auto folder = files.attributes(join_path(dir, "d"));
         ASSERT_TRUE(folder);
         EXPECT_NE(*folder & kAttributeDirectory, 0u);
         EXPECT_FALSE(files.attributes(join_path(dir, "none")));
         EXPECT_TRUE(files.is_file(join_path(dir, "f")));
         EXPECT_FALSE(files.is_file(join_path(dir, "d")));
         // is_file gives false both for a folder and for nothing at all; attributes is the call
         // that tells those two apart.
         EXPECT_FALSE(files.is_file(join_path(dir, "none")));
         EXPECT_EQ(code_of(files.open_read(join_path(dir, "none"))), kErrorFileNotFound);
         EXPECT_EQ(code_of(files.file_size(join_path(dir, "none"))), kErrorFileNotFound);
       }},
      {"both listings give the entries without . and .., and refuse a missing folder",
       [](Files& files, const std::string& dir) {
         auto empty = files.list(dir);
         ASSERT_TRUE(empty) << empty.error().text;
         EXPECT_TRUE(empty->empty());
         auto empty_too = files.list_until_failure(dir);
         ASSERT_TRUE(empty_too) << empty_too.error().text;
         EXPECT_TRUE(empty_too->empty());
         make_file(files, join_path(dir, "b"), "12345");
         ASSERT_TRUE(files.create_directory(join_path(dir, "sub"), std::nullopt));
         make_file(files, join_path(dir, "sub\\deeper"), "");  // not directly in the folder
         // Both listings are taken before the loop starts and must pass the same checks. The
         // elements of the braced list are const, hence the copy that gets sorted.
         for (const auto& listed : {files.list(dir), files.list_until_failure(dir)}) {
           ASSERT_TRUE(listed) << listed.error().text;
           std::vector<DirEntry> entries = *listed;
           // The order of a listing isn't relied on; after sorting by name, "b" is at 0 and "sub"
           // at 1.
           std::sort(entries.begin(), entries.end(),
                     [](const DirEntry& x, const DirEntry& y) { return x.name < y.name; });
           ASSERT_EQ(entries.size(), 2u);
           EXPECT_EQ(entries[0].name, "b");
           EXPECT_EQ(entries[0].size, 5u);
           EXPECT_EQ(entries[0].attributes & kAttributeDirectory, 0u);
           // The time depends on when the case runs, so it is only checked to be set.
           EXPECT_NE(entries[0].last_write, 0u);
           EXPECT_EQ(entries[1].name, "sub");
           EXPECT_NE(entries[1].attributes & kAttributeDirectory, 0u);
         }
         // A missing folder to list counts as a missing path, unlike a missing file to open, which
         // gives kErrorFileNotFound.
         EXPECT_EQ(code_of(files.list(join_path(dir, "none"))), kErrorPathNotFound);
         EXPECT_EQ(code_of(files.list_until_failure(join_path(dir, "none"))), kErrorPathNotFound);
       }},
  };
  return cases;
}

}  // namespace tavrel::testing_support
