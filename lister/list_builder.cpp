// Building the list of users into the temporary file.

#include "lister/list_builder.h"

#include <cstdint>

#include "door/text_ops.h"
#include "platform/dos.h"

ListerState lister;

const std::array<std::string_view, 3> kLogoLines = {
    "@CLS@@X03  ..    ..  ........  ........  ........  ..        ..  ........  ......",
    "@X0B  ::    ::  ::......  ::......  ::....::  ::        ::  ::......    ::",
    "@X0F  ::....::  ......::  ::......  ::    ::  ::......  ::  ......::    ::",
};
const std::string_view kRuleLine =
    "@X01===============================================================================";
const std::string_view kTitleLine = "@X03      UserList v1.0 - the user lister door@X07  <User> [<MbUp>/<MbDown>]";

namespace {

constexpr std::string_view kOwnColour = "@X09";
constexpr std::string_view kOtherColour = "@X03";
constexpr std::string_view kBeforeUpload = "@X07 [@X05";
constexpr std::string_view kBeforeDownload = "@X03/@X05";
constexpr std::string_view kAfterDownload = "@X07],";

// The list file's buffer: lines reach the disk in large writes, not one
// small write per line.
constexpr std::uint16_t kListBufferSize = 32768;
std::uint8_t listBuffer[kListBufferSize];

void WriteListLine(TextFile& file, const ShortString& name, std::string_view line) {
  IoCheck(WriteTextLine(file, line), "write", name.View());
}

}  // namespace

void ReadNodeFiles(const ShortString& nodeText) {
  const ShortString configPath = GetEnv("SYSTEM") + "\\Config." + nodeText;
  ReadNodeConfig(configPath.View(), kFileModeDefault, lister.nodeConfig);
  const ShortString dropPath = lister.nodeConfig.DataDir() + "\\Kvdoor." + nodeText;
  ReadDropFile(dropPath.View(), kFileModeDefault, lister.dropFile);
}

ShortString BuildEntry(const UserEntry& user, bool callersOwn) {
  ShortString entry(callersOwn ? kOwnColour : kOtherColour);
  entry += user.name;
  entry += kBeforeUpload;
  entry += MegabyteText(user.uploadAmount);
  entry += kBeforeDownload;
  entry += MegabyteText(user.downloadAmount);
  entry += kAfterDownload;
  return entry;
}

ShortString CentreLine(const ShortString& line, std::size_t columns) {
  const std::size_t width = VisibleWidth(line);
  ShortString centred;
  if (width < columns) centred.SetLength((columns - width) / 2);
  return centred + line;
}

ShortString ListFileName(const ShortString& nodeText) { return "tmplst." + nodeText; }

void BuildUserList(const ShortString& nodeText, UserMode mode, const ShortString& searchText) {
  ReadNodeFiles(nodeText);

  UserFileReader reader;
  OpenUserFile(reader, mode, UserFilePath(mode, lister.nodeConfig, lister.dropFile));

  const ShortString listName = ListFileName(nodeText);
  TextFile list;
  IoCheck(AssignText(list, listName.View()), "assign", listName.View());
  SetTextBuffer(list, listBuffer, kListBufferSize);
  IoCheck(RewriteText(list), "create", listName.View());
  for (std::string_view logo : kLogoLines) WriteListLine(list, listName, logo);
  WriteListLine(list, listName, kRuleLine);
  WriteListLine(list, listName, "");

  const ShortString callerName = UpperCase(lister.dropFile.UserName());
  const ShortString search = UpperCase(searchText);
  ShortString listLine;
  std::size_t listWidth = 0;
  UserEntry user;
  while (!UserFileAtEnd(reader)) {
    ReadUser(reader, user);
    const ShortString entry = BuildEntry(user, UpperCase(user.name) == callerName);
    if (!search.Empty() && UpperCase(entry).Find(search.View()) == ShortString::npos) continue;

    const std::size_t entryWidth = VisibleWidth(entry);
    if (listWidth + entryWidth <= kLineRoom) {
      listLine += entry;
      listLine += ' ';
    } else {
      WriteListLine(list, listName, CentreLine(listLine, kLineColumns).View());
      listLine = entry + ' ';
    }
    listWidth = VisibleWidth(listLine);
  }
  CloseUserFile(reader);

  WriteListLine(list, listName, CentreLine(listLine, kLastLineColumns).View());
  WriteListLine(list, listName, "");
  WriteListLine(list, listName, kRuleLine);
  WriteListLine(list, listName, kTitleLine);
  IoCheck(CloseText(list), "close", listName.View());
}
