// The libFuzzer entry of one target; the build names the target's function.
#include "tests/fuzz/check.h"

#ifndef TAVREL_FUZZ_TARGET
#error "TAVREL_FUZZ_TARGET names the entry point of this fuzzer"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return tavrel::fuzz::TAVREL_FUZZ_TARGET(data, size);
}
