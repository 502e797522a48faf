#pragma once
// The list of users: one entry per matching user record, several entries to
// a centred line, between a logo and a title, written into the text file
// tmplst.<node> for the door's file display to send.
//
// Only the line being filled and the record being read are held at any
// time; each finished line goes to the file at once.

#include <array>
#include <cstddef>
#include <string_view>

#include "door/node_files.h"
#include "lister/user_files.h"
#include "platform/short_string.h"

// The lister's own copies of the node files, separate from the door kit's.
struct ListerState {
  NodeConfig nodeConfig;
  DropFile dropFile;
};

extern ListerState lister;

// Widths the lines are centred in: a finished line in 80 columns, the last
// line in 79 (the host BBS's lists have always been laid out so).
constexpr std::size_t kLineColumns = 80;
constexpr std::size_t kLastLineColumns = 79;
// The entry after which a line is full: L + E must stay within this.
constexpr std::size_t kLineRoom = 79;

extern const std::array<std::string_view, 3> kLogoLines;  // the first begins with "@CLS@"
extern const std::string_view kRuleLine;
extern const std::string_view kTitleLine;

// Reads "<SYSTEM>\Config.<nodeText>" and "<dataDir>\Kvdoor.<nodeText>" into
// the lister's copies; nodeText is the first argument exactly as typed.
// Neither is tested for existence first; a failure ends the program.
void ReadNodeFiles(const ShortString& nodeText);

// "@X09" (the caller) or "@X03" + name + "@X07 [@X05" + up + "@X03/@X05" +
// down + "@X07],", and its visible width.
ShortString BuildEntry(const UserEntry& user, bool callersOwn);
void BuildEntryInto(const UserEntry& user, bool callersOwn, ShortString& entry, std::size_t& width);

// (columns - width) div 2 blanks in front of the line, none when it is as
// wide as the columns or wider.
ShortString CentreLine(const ShortString& line, std::size_t columns);

// "tmplst." + nodeText, in the current directory.
ShortString ListFileName(const ShortString& nodeText);

// Reads the node files, opens the chosen user file and writes the whole list
// of users whose entry contains searchText (a to z in either case; an empty
// text lists everyone) into ListFileName(nodeText). Any failed file
// operation ends the program with its error number, leaving what was
// written so far.
void BuildUserList(const ShortString& nodeText, UserMode mode, const ShortString& searchText);
