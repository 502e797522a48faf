// The Synchronet user-base reader and the list builder on any user.tab or
// user.dat: any length, records cut short, fields missing or overlong, any
// flags and counts, any search text and caller name. A file of neither
// format ends the run with 100; every other run gives a whole list, no
// more entries than the file has whole records, each entry's name taken
// from the file, and the file itself untouched. Each whole user.tab record
// reads as the plain split of its line at every TAB reads.
//
// Input: a flags byte (unused), a search text and the caller's name (a
// length byte each, at most 30), then the user base's bytes.

#include <stdlib.h>
#include <unistd.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "lister/list_builder.h"
#include "lister/user_sources/sbbs_user_base.h"
#include "tests/support/halt_trap.h"
#include "tests/support/manual_machine.h"

namespace {

constexpr std::uint8_t kSearchRoom = 30;
constexpr std::string_view kEntryEnd = "@X07],";

// A user.tab record read the plain way: the line split at every TAB, the
// fields taken by their place. The reader finds them faster and must agree.
bool PlainUserTabRecord(std::string_view record, std::uint32_t number, UserEntry& entry) {
  if (record.size() != kUserTabRecordSize || record.back() != '\n') return false;
  std::vector<std::string_view> fields;
  std::string_view line = record.substr(0, record.size() - 1);
  for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos; line.remove_prefix(tab + 1)) {
    fields.push_back(line.substr(0, tab));
  }
  fields.push_back(line);
  const auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string_view(); };
  std::uint32_t stated = 0;
  const std::string_view own = field(0);
  const auto [end, error] = std::from_chars(own.data(), own.data() + own.size(), stated);
  if (error != std::errc() || end != own.data() + own.size() || stated != number || field(1).empty()) return false;
  if ((SbbsHexFlags(field(16)) & (sbbs_misc::Deleted | sbbs_misc::Inactive)) != 0) return false;
  entry.name = ShortString(field(1));
  entry.uploadAmount = SbbsByteCount(field(42));
  entry.downloadAmount = SbbsByteCount(field(44));
  return true;
}

std::size_t Count(std::string_view text, std::string_view piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ManualMachine pc;  // the run-time error report's screen
  static const bool once = (SetUpListerNode(), setenv("DOOR_USERS", ("sbbs:" + FuzzPath("user.tab")).c_str(), 1), true);
  (void)once;
  FuzzBytes in(data, size);
  (void)in.Byte();
  const std::string search(in.Take(in.Byte() % (kSearchRoom + 1)));
  WriteListerDropFile(in.Take(in.Byte() % (kSearchRoom + 1)));
  const std::string file(in.Rest());
  WriteWholeFile(FuzzPath("user.tab"), file);

  for (std::size_t at = 0; at + kUserTabRecordSize <= file.size(); at += kUserTabRecordSize) {
    const std::string_view record = std::string_view(file).substr(at, kUserTabRecordSize);
    const auto number = static_cast<std::uint32_t>(at / kUserTabRecordSize + 1);
    UserEntry fast, plain;
    const auto* const bytes = reinterpret_cast<const std::uint8_t*>(record.data());
    const bool listed = ReadUserTabRecord(std::span(bytes, record.size()), number, fast);
    FUZZ_CHECK(listed == PlainUserTabRecord(record, number, plain), "record " + std::to_string(number));
    if (!listed) continue;
    FUZZ_CHECK(fast.name == plain.name, fast.name.Str());
    FUZZ_CHECK(fast.uploadAmount == plain.uploadAmount, "upload of " + std::to_string(number));
    FUZZ_CHECK(fast.downloadAmount == plain.downloadAmount, "download of " + std::to_string(number));
  }

  const int status = ExitStatusOf([&] { BuildUserList("1", UserMode::UsersCnf, ShortString(search)); });
  CloseEveryDosHandle();
  const std::string list = ReadWholeFile(FuzzPath("tmplst.1"));
  (void)unlink(FuzzPath("tmplst.1").c_str());
  FUZZ_CHECK(ReadWholeFile(FuzzPath("user.tab")) == file, "the user base was changed");
  if (status == 100) {
    FUZZ_CHECK(list == "<missing>", "a list was begun from a file that is no user base");
    return 0;
  }
  FUZZ_CHECK(status == kNoHalt, std::to_string(status));
  FUZZ_CHECK(list.rfind(std::string(kLogoLines[0]) + "\r\n", 0) == 0, list.substr(0, 100));
  const std::string end = std::string(kRuleLine) + "\r\n" + std::string(kTitleLine) + "\r\n";
  FUZZ_CHECK(list.size() >= end.size() && list.compare(list.size() - end.size(), end.size(), end) == 0, "");

  // At most one entry a whole record (a name may hold the entry's end
  // itself, so count only where names cannot: a file without it).
  if (file.find(kEntryEnd) == std::string::npos) {
    const std::size_t records = file.size() / kUserDatRecordSize;
    FUZZ_CHECK(Count(list, kEntryEnd) <= records, std::to_string(Count(list, kEntryEnd)));
  }
  // Each entry's name is bytes of the file.
  for (std::size_t at = list.find("@X03"); at != std::string::npos; at = list.find("@X03", at + 1)) {
    const std::size_t nameEnd = list.find("@X07 [@X05", at);
    if (nameEnd == std::string::npos) break;
    const std::string name = list.substr(at + 4, nameEnd - at - 4);
    if (name.find("@X") != std::string::npos) continue;  // a name that holds codes of its own
    FUZZ_CHECK(file.find(name) != std::string::npos, name);
  }
  return 0;
}
