// Writes the sample caller into a host's text drop file. A tool, not part
// of the door: plain C++ file I/O, errors as messages.

#include "tools/sample_drop_files.h"

#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "tools/sample_users.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// Fixed identity shared by the formats. DOOR.SYS joins the two sysop names with a blank, while
// DORINFO gives each its own line.
constexpr std::string_view kBoardName = "bbsgen Sample BBS";
constexpr std::string_view kSysopFirst = "Sample", kSysopLast = "Sysop";
// Fixed dates and times keep the files the same on every run.
constexpr std::string_view kDate = "01/01/27", kTime = "12:00";

std::string Number(std::int64_t n) { return std::to_string(n); }
// The caller's record number in the user files, from 1, as hosts count.
std::string UserNumber(const SampleBbsOptions& o) {
  // Only the constructor's work is used here: it draws the caller's place from the seed and count,
  // so no user has to be generated. Place 0 becomes record 1.
  const SampleUserList users(o.seed, o.users, {o.callerName, o.uploadBytes, o.downloadBytes});
  return Number(static_cast<std::int64_t>(users.CallerIndex() + 1));
}
// Whole minutes, the rest dropped: 3659 seconds give 60.
std::string Minutes(const SampleBbsOptions& o) { return Number(o.seconds / 60); }
// The match is exact and case-sensitive; any other value counts as no ANSI.
bool Ansi(const SampleBbsOptions& o) { return o.graphics == "ANS"; }
// A local caller is COM0 whatever comPort holds.
std::string ComPort(const SampleBbsOptions& o) { return "COM" + Number(o.local ? 0 : o.comPort); }
std::string Kilobytes(double bytes) { return Number(static_cast<std::int64_t>(bytes / 1024)); }

// The lines are read by position, so their order is the format. The caller's name goes in twice,
// as real name and as handle.
Lines Door32Sys(const SampleBbsOptions& o) {
  // No descriptor is handed over (-1): a remote caller is on the door's
  // standard streams, as most hosts run a native door.
  return {o.local ? "0" : "2",
          "-1",
          Number(o.baud),
          std::string(kBoardName),
          UserNumber(o),
          o.callerName,
          o.callerName,
          Number(o.security),
          Minutes(o),
          Ansi(o) ? "1" : "0",
          Number(o.node)};
}

// 52 lines, also known by position only: the empty strings must stay, since each keeps a blank
// line that holds the later ones in place.
Lines DoorSys(const SampleBbsOptions& o) {
  const std::string sysop = std::string(kSysopFirst) + " " + std::string(kSysopLast);
  const std::string dir = fs::absolute(o.dir).lexically_normal().string() + "/";
  return {ComPort(o) + ":", Number(o.baud), "8", Number(o.node), Number(o.baud), "Y", "Y", "Y", "Y",
          o.callerName, o.userInfo, "555-0100", "555-0100",
          "X",  // the password line: a sample gives none away
          Number(o.security), "1", std::string(kDate), Number(o.seconds), Minutes(o), Ansi(o) ? "GR" : "NG",
          Number(o.pageLength), "N", "", "0", "", UserNumber(o), "Z",
          Number(o.uploadCount), Number(o.downloadCount), "0", "0", "", dir, dir, sysop, o.callerName, "00:00",
          "Y", "N", "Y", "7", "0", std::string(kDate), std::string(kTime), std::string(kTime), "999", "0",
          Kilobytes(o.uploadBytes), Kilobytes(o.downloadBytes), "", "0", "0"};
}

Lines DorinfoDef(const SampleBbsOptions& o) {
  // Splits at the first blank: "Mary Ann Smith" gives "Mary" and "Ann Smith". Without a blank,
  // npos makes substr take the whole name and the last name becomes an empty line.
  const std::size_t blank = o.callerName.find(' ');
  const std::string first = o.callerName.substr(0, blank);
  const std::string last = blank == std::string::npos ? "" : o.callerName.substr(blank + 1);
  return {std::string(kBoardName), std::string(kSysopFirst), std::string(kSysopLast), ComPort(o),
          Number(o.baud) + " BAUD,N,8,1", "0", first, last, o.userInfo, Ansi(o) ? "1" : "0",
          Number(o.security), Minutes(o), "-1"};
}

// Only the DORINFO name carries the node, so node 2 gets DORINFO2.DEF; the other two names are the
// same for every node.
std::string FileName(const SampleBbsOptions& o, TextDropFormat format) {
  switch (format) {
    case TextDropFormat::Door32Sys: return "DOOR32.SYS";
    case TextDropFormat::DoorSys: return "DOOR.SYS";
    case TextDropFormat::DorinfoDef: return "DORINFO" + Number(o.node) + ".DEF";
  }
  return "";
}

}  // namespace

std::string SampleDropFileProblem(const SampleBbsOptions& o) {
  // A break inside either text would push every later line down by one. The pairs hold pointers,
  // so the texts are not copied.
  for (const auto& [option, text] : {std::pair{"--name", &o.callerName}, std::pair{"--user-info", &o.userInfo}}) {
    if (text->find_first_of("\r\n") != std::string::npos) {
      return std::string(option) + " holds a line break, which a text drop file cannot";
    }
  }
  return "";
}

SampleDropFileResult WriteSampleDropFile(const SampleBbsOptions& o, TextDropFormat format) {
  SampleDropFileResult result;
  result.error = SampleDropFileProblem(o);
  if (!result.error.empty()) return result;
  const Lines lines = format == TextDropFormat::Door32Sys ? Door32Sys(o)
                      : format == TextDropFormat::DoorSys ? DoorSys(o)
                                                          : DorinfoDef(o);
  std::string bytes;
  // The last line gets its CRLF too.
  for (const std::string& line : lines) bytes += line + "\r\n";
  result.path = (fs::absolute(o.dir).lexically_normal() / FileName(o, format)).string();
  // Binary mode keeps the CRLFs as built, and trunc replaces a file left from an earlier run.
  std::ofstream out(result.path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the test after it catches a failed open, write or flush alike.
  // The path stays set even then.
  out.close();
  if (!out) result.error = "cannot write " + result.path;
  return result;
}
