// Building the list of users into the temporary file.

#include "lister/list_builder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "door/text_drop_start.h"
#include "door/text_ops.h"
#include "lister/colour_strip.h"
#include "lister/megabyte_text.h"
#include "lister/user_sources/user_source.h"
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

// The list file's bytes are gathered here and handed to the file a block
// at a time, each block as large as all that went before it, from 32 KB up
// to 256 KB: a short list reaches the disk in small pieces soon, a long one
// in pieces larger than a text buffer can be (64 KB), which cost the host a
// third less to write and to delete again. Every block has a power-of-two
// size at an offset that is a multiple of it, which lets the host keep the
// file in large pages. Page-aligned, as the host copies from it faster.
constexpr std::size_t kFirstListBlock = 1 << 15;
constexpr std::size_t kLargestListBlock = 1 << 18;
alignas(4096) char listBlocks[kLargestListBlock];

// The text file's own buffer, which takes the end of the list: the last
// bytes reach the disk at the close, as the text file writes them.
constexpr std::uint16_t kListBufferSize = 32768;
alignas(4096) std::uint8_t listBuffer[kListBufferSize];

class ListOutput {
 public:
  ListOutput(TextFile& file, const ShortString& name) : file_(file), name_(name) {}

  // A full block goes when more follows, as a text file's buffer does. Kept
  // out of line: inlined where a line's length is known to be short, the
  // copy becomes a string move that starts slowly, where the library's copy
  // does not.
  [[gnu::noinline]] void Put(std::string_view text) {
    if (text.size() <= limit_ - used_) [[likely]] {
      std::memcpy(listBlocks + used_, text.data(), text.size());
      used_ += text.size();
      return;
    }
    while (!text.empty()) {
      if (used_ == limit_) Send();
      const std::size_t n = std::min(text.size(), limit_ - used_);
      std::memcpy(listBlocks + used_, text.data(), n);
      used_ += n;
      text.remove_prefix(n);
    }
  }

  void PutLine(std::string_view line) {
    Put(line);
    Put("\r\n");
  }

  void Close() {
    IoCheck(WriteText(file_, std::string_view(listBlocks, used_)), "write", name_.View());
    used_ = 0;
    IoCheck(CloseText(file_), "close", name_.View());
  }

 private:
  void Send() {
    IoCheck(WriteTextBlock(file_, std::string_view(listBlocks, used_)), "write", name_.View());
    sent_ += used_;
    used_ = 0;
    limit_ = std::clamp(sent_, kFirstListBlock, kLargestListBlock);
  }

  TextFile& file_;
  const ShortString& name_;
  std::size_t used_ = 0;
  std::size_t limit_ = kFirstListBlock;
  std::size_t sent_ = 0;
};

// Where an entry is built, there is room for this much beyond its longest
// text: the name is moved in blocks whose size is fixed at compile time
// (a compiler turns them into a few plain moves, where a copy sized at run
// time is dear in a loop run once a record), and a figure is written with
// scratch after it.
constexpr std::size_t kShortNameBlock = 32;  // most names; all of Users.Dat's
constexpr std::size_t kNameBlock = 80;       // names read from a user file are at most 74
constexpr std::size_t kEntrySlack = kNameBlock + kMegabyteFigureRoom;

// Longest entry before the 255-character cut: the colour, a name of 255,
// the three joins and two figures.
constexpr std::size_t kEntryRoom = kOwnColour.size() + ShortString::kMaxLength + kBeforeUpload.size() +
                                   kBeforeDownload.size() + kAfterDownload.size() + 2 * kMegabyteFigureRoom;

// An entry's length (at most 255: it is cut as a text is) and visible width.
struct EntrySize {
  std::size_t length = 0;
  std::size_t width = 0;
};

char* PutFixed(char* at, std::string_view piece) {
  std::memcpy(at, piece.data(), piece.size());
  return at + piece.size();
}

// An amount's figure: the one its reader made, moved as a whole buffer
// (the room is there), or made here.
char* PutFigure(char* at, bool made, const MegabyteBuffer& figure, std::size_t length, double amount) {
  if (!made) return PutMegabytes(amount, at);
  std::memcpy(at, figure.data(), figure.size());
  return at + length;
}

// Builds the entry at `at`, which has kEntryRoom + kEntrySlack bytes of
// room.
EntrySize BuildEntryAt(const UserEntry& user, bool callersOwn, char* const at) {
  char* end = PutFixed(at, callersOwn ? kOwnColour : kOtherColour);
  // The blocks stay within the name's own 255 bytes.
  const std::size_t nameLength = user.name.Length();
  if (nameLength <= kShortNameBlock) {
    std::memcpy(end, user.name.Data(), kShortNameBlock);
  } else if (nameLength <= kNameBlock) {
    std::memcpy(end, user.name.Data(), kNameBlock);
  } else {
    std::memcpy(end, user.name.Data(), nameLength);
  }
  end += nameLength;
  end = PutFixed(end, kBeforeUpload);
  const char* const up = end;
  end = PutFigure(end, user.figuresMade, user.uploadFigure, user.uploadFigureLength, user.uploadAmount);
  const auto upLength = static_cast<std::size_t>(end - up);
  end = PutFixed(end, kBeforeDownload);
  const char* const down = end;
  end = PutFigure(end, user.figuresMade, user.downloadFigure, user.downloadFigureLength, user.downloadAmount);
  const auto downLength = static_cast<std::size_t>(end - down);
  end = PutFixed(end, kAfterDownload);

  const auto built = static_cast<std::size_t>(end - at);
  EntrySize size;
  size.length = std::min(built, ShortString::kMaxLength);
  // Without an '@' in the name every code stands alone: the entry shows the
  // name, " [", the figures with '/' between them, and "],".
  const bool plainName = std::memchr(user.name.Data(), '@', nameLength) == nullptr;
  if (plainName && built == size.length) {
    size.width = nameLength + upLength + downLength + 5;
  } else {
    size.width = VisibleWidth(ShortString(std::string_view(at, size.length)));
  }
  return size;
}

}  // namespace

void ReadNodeFiles(const ShortString& nodeText) {
  // A host's text drop file has no node files to read again: the door
  // kit's images of it are the lister's.
  if (CallFromTextDropFile()) {
    lister.nodeConfig = TextDropNodeConfig();
    lister.dropFile = TextDropDropFile();
    return;
  }
  const ShortString configPath = GetEnv("SYSTEM") + "\\Config." + nodeText;
  ReadNodeConfig(configPath.View(), kFileModeDefault, lister.nodeConfig);
  const ShortString dropPath = lister.nodeConfig.DataDir() + "\\Kvdoor." + nodeText;
  ReadDropFile(dropPath.View(), kFileModeDefault, lister.dropFile);
}

void BuildEntryInto(const UserEntry& user, bool callersOwn, ShortString& entry, std::size_t& width) {
  std::array<char, kEntryRoom + kEntrySlack> text;
  const EntrySize size = BuildEntryAt(user, callersOwn, text.data());
  entry = ShortString(std::string_view(text.data(), size.length));
  width = size.width;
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
// centring can put in front, then the line (at most 255 characters, as a
// text), and after it room to build the next entry in place, so an entry
// that fits is never copied.
class ListLine {
 public:
  ListLine() { bytes_.fill(' '); }

  std::size_t Width() const { return width_; }

  // Where the next entry is built.
  char* End() { return bytes_.data() + kMaxBlanks + length_; }
  std::string_view NextEntry(const EntrySize& entry) { return std::string_view(End(), entry.length); }

  // Takes the entry built at End() into the line with one blank after it,
  // cut as a text of 255 would cut them.
  void Add(const EntrySize& entry) {
    const std::size_t room = ShortString::kMaxLength - length_;
    if (entry.length < room) {
      End()[entry.length] = ' ';
      length_ += entry.length + 1;
      // The line ends in a blank, so no code runs across an entry's start
      // and the widths add up.
      if (length_ < ShortString::kMaxLength) {
        width_ += entry.width + 1;
        return;
      }
    } else {
      length_ += room;
    }
    // The cut took part of the entry or its blank: measure again.
    width_ = VisibleWidth(ShortString(std::string_view(bytes_.data() + kMaxBlanks, length_)));
  }

  // (columns - width) div 2 blanks and the line, both as one text of at
  // most 255 characters, and the line end, in one write. The line is then
  // empty; an entry built at End() and not yet added becomes the next one
  // built there.
  void Write(ListOutput& output, std::size_t columns, std::size_t pendingLength = 0) {
    const std::size_t blanks = width_ < columns ? (columns - width_) / 2 : 0;
    const std::size_t shown = std::min(length_, ShortString::kMaxLength - blanks);
    char* const start = bytes_.data() + kMaxBlanks - blanks;
    // The line end may lie over the first bytes of that pending entry.
    char* const lineEnd = start + blanks + shown;
    std::array<char, kLineEnd.size()> under;
    std::memcpy(under.data(), lineEnd, under.size());
    std::memcpy(lineEnd, kLineEnd.data(), kLineEnd.size());
    output.Put(std::string_view(start, blanks + shown + kLineEnd.size()));
    std::memcpy(lineEnd, under.data(), under.size());
    if (length_ > 0 && pendingLength > 0) std::memmove(bytes_.data() + kMaxBlanks, End(), pendingLength);
    length_ = 0;
    width_ = 0;
  }

 private:
  std::array<char, kMaxBlanks + ShortString::kMaxLength + kEntryRoom + kEntrySlack> bytes_;
  std::size_t length_ = 0;
  std::size_t width_ = 0;
};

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
bool EntryContains(std::string_view entry, std::string_view search) {
  std::array<char, ShortString::kMaxLength> capitals;
  for (std::size_t i = 0; i < entry.size(); ++i) {
    const char c = entry[i];
    capitals[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return std::string_view(capitals.data(), entry.size()).find(search) != std::string_view::npos;
}

}  // namespace

ShortString CentreLine(const ShortString& line, std::size_t columns) {
  const std::size_t width = VisibleWidth(line);
  ShortString centred;
  if (width < columns) centred.SetLength((columns - width) / 2);
  return centred + line;
}

ShortString ListFileName(const ShortString& nodeText) { return "tmplst." + nodeText; }

namespace {

// The names the caller's own entry may have: the drop file's name for the
// caller, and a second one some drop files carry (DOOR.SYS's alias line,
// where a host puts the real name on the name line).
struct CallerNames {
  ShortString name;
  ShortString alias;
  bool Own(const ShortString& listed) const {
    return SameInCapitals(listed, name) || (!alias.Empty() && SameInCapitals(listed, alias));
  }
};

// Every user of the source whose entry holds the search, packed into lines.
template <typename Reader>
void ListEntries(Reader& reader, const CallerNames& caller, const ShortString& search, ListLine& listLine,
                 ListOutput& output) {
  UserEntry user;
  while (NextUser(reader, user)) {
    const EntrySize entry = BuildEntryAt(user, caller.Own(user.name), listLine.End());
    if (!search.Empty() && !EntryContains(listLine.NextEntry(entry), search.View())) continue;

    if (listLine.Width() + entry.width > kLineRoom) listLine.Write(output, kLineColumns, entry.length);
    listLine.Add(entry);
  }
}

void ListEntries(std::monostate&, const CallerNames&, const ShortString&, ListLine&, ListOutput&) {}

}  // namespace

void BuildUserList(const ShortString& nodeText, UserMode mode, const ShortString& searchText) {
  ReadNodeFiles(nodeText);

  UserSource source;
  OpenUserSource(source, ChooseUserSource(mode));

  const ShortString listName = ListFileName(nodeText);
  TextFile list;
  // The working directory may be one others can write: a link planted at
  // the name must not make the list overwrite its target.
  IoCheck(AssignText(list, listName.View(), FileLinks::Replace), "assign", listName.View());
  SetTextBuffer(list, listBuffer, kListBufferSize);
  IoCheck(RewriteText(list), "create", listName.View());
  ListOutput output(list, listName);
  for (std::string_view logo : kLogoLines) output.PutLine(logo);
  output.PutLine(kRuleLine);
  output.PutLine("");

  // The caller's own entry is the one whose name is the drop file's,
  // whatever the case of a to z: some hosts write the drop file's name in
  // capitals.
  const CallerNames caller{lister.dropFile.UserName(), CallFromTextDropFile() ? TextDropAlias() : ShortString()};
  const ShortString search = UpperCase(searchText);
  ListLine listLine;
  std::visit([&](auto& reader) { ListEntries(reader, caller, search, listLine, output); }, source.reader);
  CloseUserSource(source);

  listLine.Write(output, kLastLineColumns);
  output.PutLine("");
  output.PutLine(kRuleLine);
  output.PutLine(kTitleLine);
  output.Close();
}
