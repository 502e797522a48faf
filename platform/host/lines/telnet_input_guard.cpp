#include "platform/host/lines/telnet_input_guard.h"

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

std::uint8_t TelnetInputGuard::Next(State state, std::uint8_t byte) {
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

bool TelnetInputGuard::Overflowing(std::uint8_t& byte) {
  const bool iac = byte == telnet::Iac;
  switch (overflow_) {
    case Overflow::None:
      break;
    case Overflow::Closing:
      byte = telnet::Se;
      overflow_ = iac ? Overflow::DroppingIac : Overflow::Dropping;
      return true;
    case Overflow::ClosingIac:
      if (byte == telnet::Se) {
        overflow_ = Overflow::None;  // it ended right there
        states_ = Bit(Data);
      } else {
        byte = telnet::Se;  // a doubled IAC, or a stray command, is dropped
        overflow_ = Overflow::Dropping;
      }
      return true;
    case Overflow::Dropping:
      if (iac) overflow_ = Overflow::DroppingIac;
      return false;
    case Overflow::DroppingIac:
      if (byte == telnet::Se) {
        overflow_ = Overflow::None;
        states_ = Bit(Data);
      } else {
        overflow_ = Overflow::Dropping;  // a doubled IAC, or a stray command
      }
      return false;
  }
  return true;
}

std::size_t TelnetInputGuard::Filter(std::uint8_t* bytes, std::size_t count) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t byte = bytes[i];
    if (overflow_ == Overflow::None && states_ == Bit(Sb) && sbBytes_ >= kSbKept) {
      overflow_ = byte == telnet::Iac ? Overflow::ClosingIac : Overflow::Closing;
      bytes[kept++] = telnet::Iac;
      continue;
    }
    if (overflow_ != Overflow::None) {
      if (Overflowing(byte)) bytes[kept++] = byte;
      continue;
    }
    if ((states_ & Bit(SbOption)) && byte == telnet::Compress2) byte = telnet::NoOption;
    if ((states_ == Bit(Sb) && byte != telnet::Iac) || (states_ == Bit(SbIac) && byte == telnet::Iac)) ++sbBytes_;
    std::uint8_t next = 0;
    for (int s = Data; s <= SbIac; ++s) {
      if (states_ & Bit(s)) next = static_cast<std::uint8_t>(next | Next(static_cast<State>(s), byte));
    }
    if (next & Bit(SbOption)) sbBytes_ = 0;
    states_ = next;
    bytes[kept++] = byte;
  }
  return kept;
}
