#pragma once
// Telnet's CHARSET option (RFC 2066), as far as a door that speaks code page
// 437 needs it: which of the names a terminal offers it can speak, and the
// list it offers itself. A terminal that agrees on UTF-8 gets the glyphs
// translated; one that agrees on code page 437 gets the bytes as they are.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr unsigned char kTelnetCharset = 42;

namespace charset {
// The first byte of a CHARSET subnegotiation.
constexpr std::uint8_t Request = 1;
constexpr std::uint8_t Accepted = 2;
constexpr std::uint8_t Rejected = 3;
constexpr std::uint8_t TtableIs = 4;
constexpr std::uint8_t TtableRejected = 5;
}  // namespace charset

// Watches the raw stream for the terminal turning the option down (DONT
// CHARSET), which libtelnet settles without telling: an answer to an offer
// of ours that it refuses raises no event.
class CharsetRefusalWatch {
 public:
  // True once `data` (the bytes as they came off the wire, in order) has
  // held the refusal.
  bool Saw(const std::uint8_t* data, std::size_t size);

 private:
  enum class State : std::uint8_t { Data, Iac, Dont, Sub, SubIac };
  State state_ = State::Data;
  bool seen_ = false;
};

enum class Charset : std::uint8_t { Unknown, Utf8, Cp437 };

// A character set's name as a terminal may write it ("UTF-8", "ibm437",
// "CP437", ...); case does not matter.
Charset CharsetNamed(std::string_view name);

// What follows REQUEST in ours: UTF-8 first, then code page 437 by two of
// its names, so a terminal that knows either can pick it.
std::string OfferedCharsets();

struct CharsetChoice {
  Charset charset = Charset::Unknown;
  std::string name;  // as the terminal wrote it, for the ACCEPTED answer
};

// The first name we speak in what follows a terminal's REQUEST (a separator
// byte, then names it divides; "[TTABLE]" and its version may come first).
CharsetChoice ChooseCharset(std::string_view request);
