#include "platform/host/lines/telnet_charset.h"

#include <libtelnet.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace {

struct KnownName {
  std::string_view name;
  Charset charset;
};
// The registered names and their usual aliases.
constexpr std::array<KnownName, 7> kNames = {{
    {"UTF-8", Charset::Utf8},
    {"UTF8", Charset::Utf8},
    {"IBM437", Charset::Cp437},
    {"CP437", Charset::Cp437},
    {"437", Charset::Cp437},
    {"IBM-437", Charset::Cp437},
    {"csPC8CodePage437", Charset::Cp437},
}};

// A REQUEST may ask for a translation table first; we never send one, so we
// only step over the marker and its version byte.
constexpr std::string_view kTableMarker = "[TTABLE]";

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

bool CharsetRefusalWatch::Saw(const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size && !seen_; ++i) {
    const std::uint8_t byte = data[i];
    switch (state_) {
      case State::Data:
        if (byte == TELNET_IAC) state_ = State::Iac;
        break;
      case State::Iac:
        state_ = byte == TELNET_DONT ? State::Dont : byte == TELNET_SB ? State::Sub : State::Data;
        break;
      case State::Dont:
        seen_ = byte == kTelnetCharset;
        state_ = State::Data;
        break;
      case State::Sub:
        if (byte == TELNET_IAC) state_ = State::SubIac;
        break;
      case State::SubIac:
        // IAC IAC is a data byte of the subnegotiation; any other command
        // than SE ends it and counts as a command of its own, as libtelnet
        // takes it.
        if (byte == TELNET_SE) {
          state_ = State::Data;
        } else if (byte == TELNET_IAC) {
          state_ = State::Sub;
        } else {
          state_ = byte == TELNET_DONT ? State::Dont : byte == TELNET_SB ? State::Sub : State::Data;
        }
        break;
    }
  }
  return seen_;
}

Charset CharsetNamed(std::string_view name) {
  for (const KnownName& known : kNames) {
    if (SameIgnoringCase(name, known.name)) return known.charset;
  }
  return Charset::Unknown;
}

std::string OfferedCharsets() { return ";UTF-8;IBM437;CP437"; }

CharsetChoice ChooseCharset(std::string_view request) {
  if (request.substr(0, kTableMarker.size()) == kTableMarker) {
    request.remove_prefix(std::min(request.size(), kTableMarker.size() + 1));
  }
  if (request.empty()) return {};
  const char separator = request[0];
  request.remove_prefix(1);
  while (!request.empty()) {
    const std::size_t end = request.find(separator);
    const std::string_view name = request.substr(0, end);
    if (const Charset charset = CharsetNamed(name); charset != Charset::Unknown) {
      return CharsetChoice{charset, std::string(name)};
    }
    if (end == std::string_view::npos) break;
    request.remove_prefix(end + 1);
  }
  return {};
}
