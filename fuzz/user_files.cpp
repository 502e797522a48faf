// The user-file reader and the list builder on any Users.Dat or Users.Cnf:
// any length (a partial last record included), any name length byte, any
// amounts (NaN, infinities, negative, huge), any search text and caller
// name. A file of whole records gives a list that holds, between the logo
// and the title, every entry whose text contains the search; any other
// length ends the run with 100 after the whole records.
//
// Input: a flags byte (1 Users.Dat), a search text and the caller's name
// (a length byte each, at most 30), then the user file's bytes.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "door/node_files.h"
#include "door/text_ops.h"
#include "fuzz/fuzz_support.h"
#include "lister/list_builder.h"
#include "lister/user_files.h"
#include "platform/dos.h"
#include "tests/support/halt_trap.h"
#include "tests/support/manual_machine.h"

namespace {

constexpr std::uint8_t kSearchRoom = 30;

bool SameInCapitals(std::string_view a, std::string_view b) {
  return UpperCase(ShortString(a)) == UpperCase(ShortString(b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ManualMachine pc;  // the run-time error report's screen
  static const bool once = (SetUpListerNode(), true);
  (void)once;
  FuzzBytes in(data, size);
  const UserMode mode = (in.Byte() & 1) != 0 ? UserMode::UsersDat : UserMode::UsersCnf;
  const std::string search(in.Take(in.Byte() % (kSearchRoom + 1)));
  const std::string caller(in.Take(in.Byte() % (kSearchRoom + 1)));
  WriteListerDropFile(caller);
  const std::string_view file = in.Rest();
  const std::size_t recordSize = mode == UserMode::UsersDat ? kUserRecordSize : kUserConfRecordSize;
  const std::string userPath = FuzzPath(mode == UserMode::UsersDat ? "Users.Dat" : "Users.Cnf");
  std::filesystem::remove(FuzzPath("Users.Dat"));
  std::filesystem::remove(FuzzPath("Users.Cnf"));
  WriteWholeFile(userPath, file);

  const int status = ExitStatusOf([&] { BuildUserList("1", mode, ShortString(search)); });
  CloseEveryDosHandle();
  const std::string list = ReadWholeFile(FuzzPath("tmplst.1"));
  std::filesystem::remove(FuzzPath("tmplst.1"));
  if (file.size() % recordSize != 0) {
    FUZZ_CHECK(status == 100, std::to_string(status));
    return 0;
  }
  FUZZ_CHECK(status == kNoHalt, std::to_string(status));
  FUZZ_CHECK(list.rfind(std::string(kLogoLines[0]) + "\r\n", 0) == 0, list.substr(0, 100));
  const std::string end = std::string(kRuleLine) + "\r\n" + std::string(kTitleLine) + "\r\n";
  FUZZ_CHECK(list.size() >= end.size() && list.compare(list.size() - end.size(), end.size(), end) == 0, "");

  // Every entry the search finds is in the list, read the plain way.
  const ShortString capitals = UpperCase(ShortString(search));
  for (std::size_t at = 0; at < file.size(); at += recordSize) {
    UserEntry user;
    const std::string_view record = file.substr(at, recordSize);
    const std::size_t room = mode == UserMode::UsersDat ? user_record_layout::nameRoom : user_conf_record_layout::nameRoom;
    const std::size_t upAt = mode == UserMode::UsersDat ? user_record_layout::uploadAmount : user_conf_record_layout::uploadAmount;
    const std::size_t downAt = mode == UserMode::UsersDat ? user_record_layout::downloadAmount : user_conf_record_layout::downloadAmount;
    user.name = ShortString(record.substr(1, std::min<std::size_t>(static_cast<std::uint8_t>(record[0]), room)));
    std::memcpy(&user.uploadAmount, record.data() + upAt, sizeof(double));
    std::memcpy(&user.downloadAmount, record.data() + downAt, sizeof(double));
    const ShortString entry = BuildEntry(user, SameInCapitals(user.name.View(), caller));
    if (!capitals.Empty() && UpperCase(entry).Find(capitals.View()) == ShortString::npos) continue;
    FUZZ_CHECK(list.find(entry.View()) != std::string::npos, "record " + std::to_string(at / recordSize) + ": " + entry.Str());
  }
  return 0;
}
