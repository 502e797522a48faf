#pragma once
// Stands in front of libtelnet for two things it gets wrong with a hostile
// client; this follows the stream's telnet framing as libtelnet does
// (commands, option verbs, subnegotiations).
//
// libtelnet inflates everything a client sends after "IAC SB COMPRESS2 IAC
// SE", whether or not compression was ever agreed. The door refuses the
// option, so a client that sends it anyway is heard as naming an option of
// no meaning instead: the option byte of such an SB is rewritten before
// libtelnet sees it.
//
// libtelnet keeps at most 16 KB of one subnegotiation and reads the rest of
// a longer one as data, so it would reach the program as keys. The guard
// ends such an SB for libtelnet at that size (the byte there becomes IAC,
// the next SE) and drops the rest of it up to its own IAC SE.
//
// An SB cut short by IAC and a byte other than SE or IAC is a protocol
// error whose outcome in libtelnet depends on the option's own parser:
// that byte is either dropped or read as the command after an IAC. Both
// readings are followed (a set of states), and the option byte is
// rewritten if either could make it an SB of COMPRESS2.

#include <cstddef>
#include <cstdint>

class TelnetInputGuard {
 public:
  // How many bytes of one subnegotiation libtelnet can keep.
  static constexpr std::size_t kSbKept = 16 * 1024;

  // Rewrites `bytes` in place and returns how many of them libtelnet is to
  // see (the first ones; the bytes of an overlong SB are taken out).
  std::size_t Filter(std::uint8_t* bytes, std::size_t count);

 private:
  enum State : std::uint8_t { Data, Iac, Verb, SbOption, Sb, SbIac };
  // The end of an overlong SB: libtelnet's part of it being closed, then
  // the rest (and an IAC inside it) being dropped.
  enum class Overflow : std::uint8_t { None, Closing, ClosingIac, Dropping, DroppingIac };
  static std::uint8_t Next(State state, std::uint8_t byte);
  // One byte of an overlong SB; true when it (rewritten) goes to libtelnet.
  bool Overflowing(std::uint8_t& byte);

  std::uint8_t states_ = 1 << Data;  // one bit per State that may hold
  std::size_t sbBytes_ = 0;          // of the SB libtelnet is keeping now
  Overflow overflow_ = Overflow::None;
};
