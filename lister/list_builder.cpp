// Building the list of users into the temporary file.

#include "lister/list_builder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <tuple>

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
static_assert(kOwnColour.size() == kOtherColour.size());

// The list file's buffer: lines reach the disk in large writes, not one
// small write per line. The largest power of two a text buffer can have:
// writes of a power-of-two size at offsets that are multiples of it let the
// host keep the file in large pages; any other size (even 61440) makes the
// writes a third dearer.
constexpr std::uint16_t kListBufferSize = 32768;
std::uint8_t listBuffer[kListBufferSize];

void WriteListLine(TextFile& file, const ShortString& name, std::string_view line) {
  IoCheck(WriteTextLine(file, line), "write", name.View());
}

// Pieces of an entry and of a line are moved in blocks of a size fixed at
// compile time, which a compiler turns into a few plain moves; a copy sized
// at run time costs more than the rest of a record's work. Every buffer a
// block is moved within has this much room beyond its longest text.
constexpr std::size_t kNameBlock = 80;    // names read from a user file are at most 74
constexpr std::size_t kEntryBlock = 160;  // such an entry, blank included, is at most 140
constexpr std::size_t kFigureBlock = std::tuple_size_v<MegabyteBuffer>;

// Longest entry before the 255-character cut: the colour, a name of 255,
// the three joins and two figures.
constexpr std::size_t kEntryRoom = kOwnColour.size() + ShortString::kMaxLength + kBeforeUpload.size() +
                                   kBeforeDownload.size() + kAfterDownload.size() + 2 * kFigureBlock;

// An entry as built, and its visible width.
struct EntryText {
  std::array<char, kEntryRoom + kEntryBlock> bytes{};
  std::size_t length = 0;  // at most 255, as a text is cut
  std::size_t width = 0;
  MegabyteBuffer figure{};

  std::string_view View() const { return std::string_view(bytes.data(), length); }
};

char* PutFixed(char* at, std::string_view piece) {
  std::memcpy(at, piece.data(), piece.size());
  return at + piece.size();
}

// The figure always starts the buffer (MegabyteDigits).
char* PutFigure(char* at, double amount, MegabyteBuffer& figure) {
  const std::size_t length = MegabyteDigits(amount, figure).size();
  std::memcpy(at, figure.data(), kFigureBlock);
  return at + length;
}

void BuildEntryText(const UserEntry& user, bool callersOwn, EntryText& entry) {
  char* at = entry.bytes.data();
  at = PutFixed(at, callersOwn ? kOwnColour : kOtherColour);
  const std::size_t nameLength = user.name.Length();
  if (nameLength <= kNameBlock) {
    std::memcpy(at, user.name.Data(), kNameBlock);  // within the text's own 255 bytes
  } else {
    std::memcpy(at, user.name.Data(), nameLength);
  }
  at += nameLength;
  at = PutFixed(at, kBeforeUpload);
  const char* const up = at;
  at = PutFigure(at, user.uploadAmount, entry.figure);
  const std::size_t upLength = static_cast<std::size_t>(at - up);
  at = PutFixed(at, kBeforeDownload);
  const char* const down = at;
  at = PutFigure(at, user.downloadAmount, entry.figure);
  const std::size_t downLength = static_cast<std::size_t>(at - down);
  at = PutFixed(at, kAfterDownload);

  const std::size_t built = static_cast<std::size_t>(at - entry.bytes.data());
  entry.length = std::min(built, ShortString::kMaxLength);
  // Without an '@' in the name every code stands alone: the entry shows the
  // name, " [", the figures with '/' between them, and "],".
  const bool plainName = std::memchr(user.name.Data(), '@', nameLength) == nullptr;
  if (plainName && built == entry.length) {
    entry.width = nameLength + upLength + downLength + 5;
  } else {
    entry.width = VisibleWidth(ShortString(entry.View()));
  }
}

}  // namespace

void ReadNodeFiles(const ShortString& nodeText) {
  const ShortString configPath = GetEnv("SYSTEM") + "\\Config." + nodeText;
  ReadNodeConfig(configPath.View(), kFileModeDefault, lister.nodeConfig);
  const ShortString dropPath = lister.nodeConfig.DataDir() + "\\Kvdoor." + nodeText;
  ReadDropFile(dropPath.View(), kFileModeDefault, lister.dropFile);
}

void BuildEntryInto(const UserEntry& user, bool callersOwn, ShortString& entry, std::size_t& width) {
  EntryText text;
  BuildEntryText(user, callersOwn, text);
  entry = ShortString(text.View());
  width = text.width;
}

ShortString BuildEntry(const UserEntry& user, bool callersOwn) {
  ShortString entry;
  std::size_t width = 0;
  BuildEntryInto(user, callersOwn, entry, width);
  return entry;
}

namespace {

constexpr std::size_t kMaxBlanks = kLineColumns / 2;  // (80 - 0) div 2
constexpr std::string_view kLineEnd = "\r\n";

// The line being filled, kept where it is written from: the most blanks
// centring can put in front, the 255 characters a text holds, the line end,
// and room for a block moved in whole.
class ListLine {
 public:
  ListLine() { bytes_.fill(' '); }

  std::size_t Width() const { return width_; }

  // The entry and one blank, cut as a text of 255 would cut them.
  void Add(const EntryText& entry) {
    char* const end = bytes_.data() + kMaxBlanks + length_;
    if (length_ + entry.length + 1 <= ShortString::kMaxLength && entry.length < kEntryBlock) {
      std::memcpy(end, entry.bytes.data(), kEntryBlock);
      end[entry.length] = ' ';
      length_ += entry.length + 1;
    } else {
      const std::size_t room = ShortString::kMaxLength - length_;
      const std::size_t taken = std::min(room, entry.length);
      std::memcpy(end, entry.bytes.data(), taken);
      length_ += taken;
      if (length_ < ShortString::kMaxLength) bytes_[kMaxBlanks + length_++] = ' ';
    }
    // The line ends in a blank, so no code runs across an entry's start and
    // the widths add up, unless the 255-character cut took part of it.
    if (length_ < ShortString::kMaxLength) {
      width_ += entry.width + 1;
    } else {
      width_ = VisibleWidth(ShortString(std::string_view(bytes_.data() + kMaxBlanks, length_)));
    }
  }

  // (columns - width) div 2 blanks, the line, both as one text of at most
  // 255 characters, and the line end, in one write; the line is empty
  // afterwards.
  void Write(TextFile& file, const ShortString& name, std::size_t columns) {
    const std::size_t blanks = width_ < columns ? (columns - width_) / 2 : 0;
    const std::size_t shown = std::min(length_, ShortString::kMaxLength - blanks);
    char* const start = bytes_.data() + kMaxBlanks - blanks;
    std::memcpy(start + blanks + shown, kLineEnd.data(), kLineEnd.size());
    IoCheck(WriteText(file, std::string_view(start, blanks + shown + kLineEnd.size())), "write", name.View());
    length_ = 0;
    width_ = 0;
  }

 private:
  std::array<char, kMaxBlanks + ShortString::kMaxLength + kEntryBlock> bytes_;
  std::size_t length_ = 0;
  std::size_t width_ = 0;
};
static_assert(kLineEnd.size() <= kEntryBlock);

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

// UpperCase(entry) contains `search` (already in capitals).
bool EntryContains(const EntryText& entry, std::string_view search) {
  std::array<char, ShortString::kMaxLength> capitals;
  for (std::size_t i = 0; i < entry.length; ++i) {
    const char c = entry.bytes[i];
    capitals[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return std::string_view(capitals.data(), entry.length).find(search) != std::string_view::npos;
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
  ListLine listLine;
  UserEntry user;
  EntryText entry;
  while (!UserFileAtEnd(reader)) {
    ReadUser(reader, user);
    BuildEntryText(user, SameInCapitals(user.name, callerName), entry);
    if (!search.Empty() && !EntryContains(entry, search.View())) continue;

    if (listLine.Width() + entry.width > kLineRoom) listLine.Write(list, listName, kLineColumns);
    listLine.Add(entry);
  }
  CloseUserFile(reader);

  listLine.Write(list, listName, kLastLineColumns);
  WriteListLine(list, listName, "");
  WriteListLine(list, listName, kRuleLine);
  WriteListLine(list, listName, kTitleLine);
  IoCheck(CloseText(list), "close", listName.View());
}
