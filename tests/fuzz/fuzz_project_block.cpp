// The old block-format reader on any bytes: the input always starts like a block file, so
// the XML parser gives up at once and the block reader sees every input.
#include "fuzz_project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> text;
  static const char kHead[] = "<header>\n";
  text.insert(text.end(), kHead, kHead + sizeof kHead - 1);
  text.insert(text.end(), data, data + size);
  fuzzproject::load(text.data(), text.size());
  return 0;
}
