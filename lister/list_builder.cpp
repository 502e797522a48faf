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

void BuildEntryInto(const UserEntry& user, bool callersOwn, ShortString& entry, std::size_t& width) {
  MegabyteBuffer upBuffer, downBuffer;
  const std::string_view up = MegabyteDigits(user.uploadAmount, upBuffer);
  const std::string_view down = MegabyteDigits(user.downloadAmount, downBuffer);
  entry.Clear();
  entry += callersOwn ? kOwnColour : kOtherColour;
  entry += user.name;
  entry += kBeforeUpload;
  entry += up;
  entry += kBeforeDownload;
  entry += down;
  entry += kAfterDownload;
  // Without an '@' in the name every code stands alone: the entry shows the
  // name, " [", the figures with '/' between them, and "],".
  const bool plainName = user.name.View().find('@') == std::string_view::npos;
  width = plainName ? user.name.Length() + up.size() + down.size() + 5 : VisibleWidth(entry);
}

ShortString BuildEntry(const UserEntry& user, bool callersOwn) {
  ShortString entry;
  std::size_t width = 0;
  BuildEntryInto(user, callersOwn, entry, width);
  return entry;
}

namespace {

constexpr std::string_view kBlanks = "                                        ";  // (80 - 0) div 2
static_assert(kBlanks.size() == kLineColumns / 2);

// The blanks and the line as one text of at most 255 characters, the way a
// concatenation cuts it.
void WriteCentred(TextFile& file, const ShortString& name, const ShortString& line, std::size_t width,
                  std::size_t columns) {
  const std::size_t blanks = width < columns ? (columns - width) / 2 : 0;
  IoCheck(WriteText(file, kBlanks.substr(0, blanks)), "write", name.View());
  WriteListLine(file, name, line.View().substr(0, ShortString::kMaxLength - blanks));
}

// UpperCase(a) == UpperCase(b), without the copies.
bool SameInCapitals(const ShortString& a, const ShortString& b) {
  if (a.Length() != b.Length()) return false;
  for (std::size_t i = 0; i < a.Length(); ++i) {
    std::uint8_t x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<std::uint8_t>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<std::uint8_t>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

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

  const ShortString callerName = lister.dropFile.UserName();
  const ShortString search = UpperCase(searchText);
  ShortString listLine;
  std::size_t listWidth = 0;
  UserEntry user;
  ShortString entry;
  std::size_t entryWidth = 0;
  while (!UserFileAtEnd(reader)) {
    ReadUser(reader, user);
    BuildEntryInto(user, SameInCapitals(user.name, callerName), entry, entryWidth);
    if (!search.Empty() && UpperCase(entry).Find(search.View()) == ShortString::npos) continue;

    if (listWidth + entryWidth > kLineRoom) {
      WriteCentred(list, listName, listLine, listWidth, kLineColumns);
      listLine.Clear();
      listWidth = 0;
    }
    listLine += entry;
    listLine += ' ';
    // The line ends in a blank, so no code runs across an entry's start and
    // the widths add up, unless the 255-character cut took part of it.
    if (listLine.Length() < ShortString::kMaxLength) {
      listWidth += entryWidth + 1;
    } else {
      listWidth = VisibleWidth(listLine);
    }
  }
  CloseUserFile(reader);

  WriteCentred(list, listName, listLine, listWidth, kLastLineColumns);
  WriteListLine(list, listName, "");
  WriteListLine(list, listName, kRuleLine);
  WriteListLine(list, listName, kTitleLine);
  IoCheck(CloseText(list), "close", listName.View());
}
