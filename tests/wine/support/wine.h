#pragma once
// Helpers for tests that run under Wine.

#include <string>

namespace tavrel::wine_test {

// The Windows form of a Unix path, as Wine maps it (Z: is the Unix root).
std::string windows_path(const std::string& unix_path);

// A fixture path made by the build's fixture step (see tools/wine-fixture-files).
std::string fixture(const std::string& name);

// A built program in the build's bin folder, as a Windows path.
std::string program(const std::string& file_name);

// A test helper program in the build folder, as a Windows path.
std::string test_program(const std::string& file_name);

}  // namespace tavrel::wine_test
