// Replays every seed and every past finding of one fuzz target through its
// entry point, so that ordinary builds keep them without libFuzzer.
// Use: fuzz_replay TARGET FOLDER, where FOLDER holds corpus/TARGET (seeds,
// at least one) and, when there are any, findings/TARGET.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/check.h"

namespace {

using Entry = int (*)(const uint8_t*, size_t);

struct Target {
  std::string_view name;
  Entry entry;
};

// The name is both the TARGET argument and the folder name under corpus and findings. An entry
// point missing from this table can't be replayed.
constexpr Target kTargets[] = {
    {"title", tavrel::fuzz::title},     {"sddl", tavrel::fuzz::sddl},
    {"version", tavrel::fuzz::version}, {"commandline", tavrel::fuzz::commandline},
    {"utf", tavrel::fuzz::utf},
};

std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  // A missing folder counts as empty, since a target may have no findings yet.
  if (!std::filesystem::is_directory(folder)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  // Directory order is unspecified; sorting replays the inputs of each folder in the same order
  // every time.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "use: fuzz_replay TARGET FOLDER\n");
    return 2;
  }
  const std::string_view name = argv[1];
  const auto target = std::find_if(std::begin(kTargets), std::end(kTargets),
                                   [&](const Target& t) { return t.name == name; });
  if (target == std::end(kTargets)) {
    std::fprintf(stderr, "fuzz_replay: no target %s\n", argv[1]);
    return 2;
  }
  const std::filesystem::path folder = argv[2];
  const std::vector<std::filesystem::path> seeds = files_in(folder / "corpus" / name);
  // Without this, a mistyped folder would replay nothing and still report success. Wrong usage
  // returns 2, trouble with the inputs 1.
  if (seeds.empty()) {
    std::fprintf(stderr, "fuzz_replay: no seeds in %s\n", (folder / "corpus" / name).c_str());
    return 1;
  }
  std::vector<std::filesystem::path> inputs = seeds;
  const std::vector<std::filesystem::path> findings = files_in(folder / "findings" / name);
  inputs.insert(inputs.end(), findings.begin(), findings.end());

  for (const std::filesystem::path& path : inputs) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    // A file that can't be opened has its fail bit set without the end-of-file bit and stops here;
    // an empty file opens well and is replayed as zero bytes.
    if (!file.good() && !file.eof()) {
      std::fprintf(stderr, "fuzz_replay: can't read %s\n", path.c_str());
      return 1;
    }
    // current_input keeps a bare pointer, so this string has to outlive the entry call.
    const std::string shown = path.string();
    tavrel::fuzz::current_input = shown.c_str();
    // The result needs no look: a broken invariant aborts the process, so coming back means the
    // input passed.
    target->entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  // The last path string is gone with the loop, so the pointer to it must go too.
  tavrel::fuzz::current_input = nullptr;
  std::printf("%s: %zu seeds and %zu findings replayed\n", argv[1], seeds.size(), findings.size());
  return 0;
}
