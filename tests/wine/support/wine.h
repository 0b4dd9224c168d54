#pragma once
// Helpers for tests that run under Wine.

#include <string>
#include <vector>

#include "platform/pipes.h"
#include "tests/support/log.h"

namespace tavrel::wine_test {

// The Windows form of a Unix path, as Wine maps it (Z: is the Unix root).
std::string windows_path(const std::string& unix_path);

// A fixture path made by the build's fixture step (see tools/wine-fixture-files).
std::string fixture(const std::string& name);

// A built program in the build's bin folder, as a Windows path.
std::string program(const std::string& file_name);

// A test helper program in the build folder, as a Windows path.
std::string test_program(const std::string& file_name);

// The whole content of a file; "" when it can't be read.
std::string read_file(const std::string& path);

// The texts of a log file's lines, without their time stamp and CR LF.
using testing_support::log_texts;

// The outcome of a wait for a client as the service's accept loop takes it:
// a client that opened the pipe before the wait (kErrorPipeConnected) is
// connected too.
inline bool client_connected(const OsStatus& connected) {
  return connected || connected.error().code == kErrorPipeConnected;
}

// Counts what the service reads from a real pipe.
class CountingPipe final : public PipeServer {
 public:
  explicit CountingPipe(PipeServer& inner) : inner_(inner) {}
  OsStatus connect() override { return inner_.connect(); }
  void disconnect() override { inner_.disconnect(); }
  OsResult<size_t> read(void* buffer, size_t size) override {
    auto got = inner_.read(buffer, size);
    if (got) bytes += *got;
    return got;
  }
  OsResult<uint32_t> client_pid() override { return inner_.client_pid(); }
  void* handle() const override { return inner_.handle(); }
  uint64_t bytes = 0;

 private:
  PipeServer& inner_;
};

}  // namespace tavrel::wine_test
