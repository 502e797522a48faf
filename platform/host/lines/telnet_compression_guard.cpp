#include "platform/host/lines/telnet_compression_guard.h"

namespace {

namespace telnet {
constexpr std::uint8_t Iac = 255;
constexpr std::uint8_t Dont = 254;
constexpr std::uint8_t Will = 251;
constexpr std::uint8_t Sb = 250;
constexpr std::uint8_t Se = 240;
constexpr std::uint8_t Compress2 = 86;
// Neither a command with an argument (so read as one it changes nothing)
// nor an option libtelnet parses (so as an SB's option it is ignored).
constexpr std::uint8_t NoOption = 127;
}  // namespace telnet

constexpr std::uint8_t Bit(int state) { return static_cast<std::uint8_t>(1 << state); }

}  // namespace

std::uint8_t TelnetCompressionGuard::Next(State state, std::uint8_t byte) {
  switch (state) {
    case Data:
      return Bit(byte == telnet::Iac ? Iac : Data);
    case Iac:
      if (byte == telnet::Sb) return Bit(SbOption);
      if (byte >= telnet::Will && byte <= telnet::Dont) return Bit(Verb);
      return Bit(Data);  // IAC IAC (a data byte) or a one-byte command
    case Verb:
      return Bit(Data);  // the option, whatever its value
    case SbOption:
      return Bit(Sb);
    case Sb:
      return Bit(byte == telnet::Iac ? SbIac : Sb);
    case SbIac:
      if (byte == telnet::Se) return Bit(Data);
      if (byte == telnet::Iac) return Bit(Sb);  // a doubled IAC inside it
      return static_cast<std::uint8_t>(Bit(Iac) | Next(Iac, byte));
  }
  return Bit(Data);
}

void TelnetCompressionGuard::Filter(std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t& byte = bytes[i];
    if ((states_ & Bit(SbOption)) && byte == telnet::Compress2) byte = telnet::NoOption;
    std::uint8_t next = 0;
    for (int s = Data; s <= SbIac; ++s) {
      if (states_ & Bit(s)) next = static_cast<std::uint8_t>(next | Next(static_cast<State>(s), byte));
    }
    states_ = next;
  }
}
