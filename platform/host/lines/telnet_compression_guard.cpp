#include "platform/host/lines/telnet_compression_guard.h"

namespace {

namespace telnet {
constexpr std::uint8_t Iac = 255;
constexpr std::uint8_t Dont = 254;
constexpr std::uint8_t Will = 251;
constexpr std::uint8_t Sb = 250;
constexpr std::uint8_t Se = 240;
constexpr std::uint8_t Compress2 = 86;
// Unassigned: libtelnet hands its subnegotiation on as an event, which the
// line ignores.
constexpr std::uint8_t NoOption = 254;
}  // namespace telnet

}  // namespace

void TelnetCompressionGuard::Filter(std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) Step(bytes[i]);
}

void TelnetCompressionGuard::Step(std::uint8_t& byte) {
  switch (state_) {
    case State::Data:
      if (byte == telnet::Iac) state_ = State::Iac;
      return;
    case State::Iac:
      if (byte == telnet::Sb) {
        state_ = State::SbOption;
      } else if (byte >= telnet::Will && byte <= telnet::Dont) {
        state_ = State::Verb;
      } else {
        state_ = State::Data;  // IAC IAC (a data byte) or a one-byte command
      }
      return;
    case State::Verb:
      state_ = State::Data;  // the option, whatever its value
      return;
    case State::SbOption:
      if (byte == telnet::Compress2) byte = telnet::NoOption;
      state_ = State::Sb;
      return;
    case State::Sb:
      if (byte == telnet::Iac) state_ = State::SbIac;
      return;
    case State::SbIac:
      if (byte == telnet::Se) {
        state_ = State::Data;
      } else if (byte == telnet::Iac) {
        state_ = State::Sb;  // a doubled IAC inside the subnegotiation
      } else {
        // Any other command ends the subnegotiation and is then taken as
        // the command after an IAC.
        state_ = State::Iac;
        Step(byte);
      }
      return;
  }
}
