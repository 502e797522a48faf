#pragma once
// libtelnet inflates everything a client sends after "IAC SB COMPRESS2 IAC
// SE", whether or not compression was ever agreed. The door refuses the
// option, so a client that sends it anyway is heard as naming an option of
// no meaning instead: this follows the stream's telnet framing as libtelnet
// does (commands, option verbs, subnegotiations) and rewrites the option
// byte of such an SB before libtelnet sees it. Everything else passes
// unchanged.
//
// An SB cut short by IAC and a byte other than SE or IAC is a protocol
// error whose outcome in libtelnet depends on the option's own parser:
// that byte is either dropped or read as the command after an IAC. Both
// readings are followed (a set of states), and the option byte is
// rewritten if either could make it an SB of COMPRESS2.

#include <cstddef>
#include <cstdint>

class TelnetCompressionGuard {
 public:
  void Filter(std::uint8_t* bytes, std::size_t count);

 private:
  enum State : std::uint8_t { Data, Iac, Verb, SbOption, Sb, SbIac };
  static std::uint8_t Next(State state, std::uint8_t byte);
  std::uint8_t states_ = 1 << Data;  // one bit per State that may hold
};
