#pragma once
// libtelnet inflates everything a client sends after "IAC SB COMPRESS2 IAC
// SE", whether or not compression was ever agreed. The door refuses the
// option, so a client that sends it anyway is heard as naming an option of
// no meaning instead: this follows the stream's telnet framing as libtelnet
// does (commands, option verbs, subnegotiations, an SB cut short by another
// command) and rewrites the option byte of such an SB before libtelnet
// sees it. Everything else passes unchanged.

#include <cstddef>
#include <cstdint>

class TelnetCompressionGuard {
 public:
  void Filter(std::uint8_t* bytes, std::size_t count);

 private:
  enum class State : std::uint8_t { Data, Iac, Verb, SbOption, Sb, SbIac };
  void Step(std::uint8_t& byte);
  State state_ = State::Data;
};
