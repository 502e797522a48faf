// The DOOR32.SYS parser on any bytes: see text_drop_check.h for what must hold.

#include "fuzz/text_drop_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return CheckTextDropFile(TextDropFormat::Door32Sys, data, size);
}
