#pragma once
// What a UTF-8 terminal receives for each byte of code page 437, written
// out as a user reads it, and the tests' own way from code page 437 text to
// that UTF-8.

#include <array>
#include <string>
#include <string_view>

// The characters of 80h-FFh, 32 to a row; FFh is the no-break space.
constexpr std::string_view kHighCharacters =
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    "áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
constexpr std::string_view kHouse = "⌂";  // 7Fh

// The UTF-8 of each byte: 00h-7Eh as they are, then the house and the rows
// above.
inline const std::array<std::string, 256>& CharacterTable() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (int b = 0; b < 0x7F; ++b) t[b] = std::string(1, static_cast<char>(b));
    t[0x7F] = std::string(kHouse);
    int b = 0x80;
    for (std::size_t i = 0; i < kHighCharacters.size(); ++i) {
      const auto byte = static_cast<unsigned char>(kHighCharacters[i]);
      if ((byte & 0xC0) != 0x80) ++b;  // a lead byte starts the next character
      t[b - 1] += static_cast<char>(byte);
    }
    return t;
  }();
  return table;
}

// The UTF-8 a terminal gets for text of code page 437.
inline std::string AsUtf8(std::string_view cp437) {
  std::string text;
  for (char c : cp437) text += CharacterTable()[static_cast<unsigned char>(c)];
  return text;
}
