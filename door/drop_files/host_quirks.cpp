// Recognising hosts by the BBS id they write into DOOR32.SYS.

#include "door/drop_files/host_quirks.h"

namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char a = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 32) : text[i];
    if (a != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool IsWwivId(std::string_view bbsId) { return StartsWithIgnoringCase(bbsId, "WWIV"); }

bool IsSynchronetId(std::string_view bbsId) { return StartsWithIgnoringCase(bbsId, "SYNCHRONET"); }
