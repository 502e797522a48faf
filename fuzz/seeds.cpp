// fuzz_seeds BBSDIR CORPUSDIR: writes a seed corpus for every fuzz target
// into CORPUSDIR/<target>/ from a sample BBS that bbsgen wrote into BBSDIR
// (node 1, both user files): the node files at their lengths and around
// them, the first records of the user files, the lines of the list the
// lister builds from them and the ANSI a caller receives of those lines,
// and a few hand-made streams for the decoders.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "door/node_files.h"
#include "door/output_engine.h"
#include "fuzz/door_fuzz_setup.h"
#include "fuzz/fuzz_support.h"
#include "lister/list_builder.h"
#include "lister/user_files.h"
#include "tests/support/halt_trap.h"

namespace {

std::filesystem::path gOut;
int gWritten = 0;

void Seed(const std::string& target, const std::string& bytes) {
  std::filesystem::create_directories(gOut / target);
  WriteWholeFile((gOut / target / ("seed-" + std::to_string(++gWritten))).string(), bytes);
}

std::string Word(std::size_t n) { return {static_cast<char>(n & 0xFF), static_cast<char>(n >> 8 & 0xFF)}; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start) + "\r\n");
    start = end + 2;
  }
  return lines;
}

// A literal with the NULs it holds.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

std::string Pascal(const std::string& text) { return std::string(1, static_cast<char>(text.size())) + text; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_seeds BBSDIR CORPUSDIR\n");
    return 2;
  }
  const std::filesystem::path bbs = std::filesystem::absolute(argv[1]);
  gOut = std::filesystem::absolute(argv[2]);
  const std::string config = ReadWholeFile((bbs / "CONFIG.1").string());
  const std::string drop = ReadWholeFile((bbs / "KVDOOR.1").string());
  const std::string dat = ReadWholeFile((bbs / "USERS.DAT").string());
  const std::string cnf = ReadWholeFile((bbs / "USERS.CNF").string());
  if (config.size() != kNodeConfigSize || drop.size() != kDropFileSize || dat.empty() || cnf.empty()) {
    std::fprintf(stderr, "fuzz_seeds: %s holds no node 1 with both user files\n", argv[1]);
    return 1;
  }

  for (int cut : {0, -1, 3}) {
    const std::size_t c = kNodeConfigSize + cut, d = kDropFileSize + cut;
    Seed("node_files", Word(c) + Word(d) + config + std::string(3, '\0') + drop + std::string(3, '\0'));
  }
  Seed("node_files", Word(0) + Word(0));

  for (const std::string& search : {std::string(), std::string("jo"), std::string("@X0")}) {
    Seed("user_files", std::string(1, '\1') + Pascal(search) + Pascal("Joe Caller") + dat.substr(0, 3 * kUserRecordSize));
    Seed("user_files", std::string(1, '\0') + Pascal(search) + Pascal("Joe Caller") + cnf.substr(0, 3 * kUserConfRecordSize));
  }
  Seed("user_files", std::string(1, '\0') + Pascal("") + Pascal("") + cnf.substr(0, kUserConfRecordSize + 7));

  // Synchronet's user bases of the same users (bbsgen --users sbbs, sbbs-dat).
  for (const char* base : {"data/user/user.tab", "data/user/user.dat"}) {
    const std::string users = ReadWholeFile((bbs / base).string());
    if (users == "<missing>") continue;
    Seed("sbbs_user_base", std::string(1, '\0') + Pascal("") + Pascal("Joe Caller") + users.substr(0, 12 * 1000));
    Seed("sbbs_user_base", std::string(1, '\0') + Pascal("an") + Pascal("JOE CALLER") + users.substr(0, 2 * 1000 + 17));
  }

  // The list the lister builds of this BBS, and what a caller receives of it.
  TrapHaltForever();
  FuzzDoor& door = FuzzDoor::Get();
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(bbs);
  setenv("SYSTEM", bbs.c_str(), 1);
  try {
    BuildUserList("1", UserMode::UsersDat, "");
  } catch (const HaltCalled& halt) {
    std::fprintf(stderr, "fuzz_seeds: the list could not be built (%d)\n", halt.code);
    return 1;
  }
  const std::string list = ReadWholeFile((bbs / "tmplst.1").string());
  std::filesystem::remove(bbs / "tmplst.1");
  std::filesystem::current_path(here);
  int n = 0;
  for (const std::string& line : Lines(list)) {
    if (++n > 12) break;
    Seed("write_coded", Bytes("\0\0") + line);
    Seed("write_coded", Bytes("\1\3 x\r") + line + "\1more");
    door.Start({});
    WriteCoded(ShortString(line));
    Seed("ansi_emulator", Bytes("\0\0") + door.port().Sent());
  }
  Seed("ansi_emulator", Bytes("\1\2\x03\x00\x09\x00") + "\x1b[2J\x1b[10;20Hab\x1b[s\x1b[5A\x1b[u\x1b[1;5;7;44mX\x1b[K");

  for (const char* text : {"1", " 42", "-7", "+7", "$3F8", "$2f8", "2147483647", "-2147483648", "$", "7x"}) {
    Seed("str_to_int", text);
  }

  // A telnet client's hello, typing, Enter as CR LF and CR NUL, a doubled
  // IAC, and a subnegotiation.
  Seed("telnet_input", Bytes("\0\x10\x02\x05\x00\x20\x00") +
                           Bytes("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x18\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"
                                 "jo\r\n\xff\xff\r\0ab\xff\xf4\x1b[A"));

  // Keys: a cursor key, Shift-F1 as xterm sends it, Alt-x, ESC alone,
  // ncurses' KEY_F(1), a UTF-8 character.
  std::string keys;
  for (const std::pair<std::uint8_t, std::uint32_t>& e :
       std::vector<std::pair<std::uint8_t, std::uint32_t>>{
           {0, 0x1B}, {0, '['}, {0, 'A'}, {5, 0x1B}, {0, '['}, {0, '1'}, {0, ';'}, {0, '2'}, {0, 'P'},
           {9, 0x1B}, {0, 'x'}, {30, 0x1B}, {40, 'q'}, {0x80, 0x109}, {3, 0xE9}}) {
    keys += static_cast<char>(e.first);
    keys += static_cast<char>(e.second & 0xFF);
    keys += static_cast<char>(e.second >> 8 & 0xFF);
    keys += static_cast<char>(e.second >> 16 & 0xFF);
  }
  Seed("terminal_keys", keys);

  // UART: bytes arrive, time passes, the program reads; then an overflow of
  // a small buffer, a looped overrun and a break, all read.
  Seed("uart_receive", Word(0) + std::string("\xF0", 1) + std::string(16, 'a') + "\x11\x12" + std::string("\x72", 1));
  Seed("uart_receive", Word(5) + std::string("\xF0", 1) + std::string(16, 'b') + "\xF0" + std::string(16, 'c') +
                           "\xF4" + std::string(16, 'd') + "\x05\x11\xF2\xF2");
  std::printf("%d seeds in %s\n", gWritten, gOut.c_str());
  return 0;
}
