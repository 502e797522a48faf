// Which text drop file a setting names, and in which format.

#include <array>
#include <cctype>
#include <string>

#include "door/drop_files/text_drop_file.h"

namespace {

// Decides which format a drop file setting means, then hands the file's bytes to the parser for
// that format. A forcing prefix is tried first and settles the matter; only without one does the
// last part of the path decide. The caller checks the source's error before using its format,
// which keeps its default when nothing matched.
struct Forced {
  std::string_view prefix;
  TextDropFormat format;
};
constexpr std::array<Forced, 3> kForced = {{
    {"door32:", TextDropFormat::Door32Sys},
    {"doorsys:", TextDropFormat::DoorSys},
    {"dorinfo:", TextDropFormat::DorinfoDef},
}};

std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string_view TextDropFormatName(TextDropFormat format) {
  switch (format) {
    case TextDropFormat::Door32Sys: return "DOOR32.SYS";
    case TextDropFormat::DoorSys: return "DOOR.SYS";
    case TextDropFormat::DorinfoDef: return "DORINFOx.DEF";
  }
  return "drop file";
}

TextDropSource ParseDropFileSetting(std::string_view value) {
  TextDropSource source;
  for (const Forced& f : kForced) {
    // Matched with case: "DOOR32:x" is no prefix, goes on to the name test below and ends in the
    // error there.
    if (value.starts_with(f.prefix)) {
      source.format = f.format;
      source.path = std::string(value.substr(f.prefix.size()));
      if (source.path.empty()) source.error = "no file named after " + std::string(f.prefix);
      return source;
    }
  }
  source.path = std::string(value);
  if (value.empty()) {
    source.error = "no file named";
    return source;
  }
  const std::size_t slash = value.rfind('/');
  // Only this copy is lowered; source.path keeps its spelling, since Linux file names differ by
  // case. "/bbs/DORINFO1.DEF" is compared as "dorinfo1.def".
  const std::string name = Lowered(slash == std::string_view::npos ? value : value.substr(slash + 1));
  if (name == "door32.sys") {
    source.format = TextDropFormat::Door32Sys;
  } else if (name == "door.sys") {
    source.format = TextDropFormat::DoorSys;
  } else if (name.starts_with("dorinfo") && name.ends_with(".def")) {
    source.format = TextDropFormat::DorinfoDef;
  } else {
    source.error = "the format cannot be told from the name (door32.sys, door.sys, dorinfo*.def); "
                   "name it door32:PATH, doorsys:PATH or dorinfo:PATH";
  }
  return source;
}

// Each parser reports trouble in the result's error, which passes through unchanged.
TextDropResult ParseTextDropFile(TextDropFormat format, std::string_view bytes) {
  switch (format) {
    case TextDropFormat::Door32Sys: return ParseDoor32Sys(bytes);
    case TextDropFormat::DoorSys: return ParseDoorSys(bytes);
    case TextDropFormat::DorinfoDef: return ParseDorinfoDef(bytes);
  }
  return {};
}
