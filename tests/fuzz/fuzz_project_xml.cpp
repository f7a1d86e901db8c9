// The XML project reader on any bytes.
#include "fuzz_project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzproject::load(data, size);
  return 0;
}
