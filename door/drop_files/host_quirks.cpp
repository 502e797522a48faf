// Recognising hosts by the BBS id they write into DOOR32.SYS.

#include "door/drop_files/host_quirks.h"

#include "door/drop_files/drop_file_lines.h"

namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

bool IsWwivId(std::string_view bbsId) { return StartsWithIgnoringCase(bbsId, "WWIV"); }

bool IsSynchronetId(std::string_view bbsId) { return StartsWithIgnoringCase(bbsId, "SYNCHRONET"); }
