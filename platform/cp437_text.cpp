// UTF-8 to code page 437 through the PC's character table.

#include "platform/cp437_text.h"

#include <cstdint>
#include <optional>

#include "platform/host/cp437.h"

namespace {

constexpr char kLacking = '?';

// The code point of the sequence at `at` and its length; none for a byte
// that does not begin a whole, shortest-form sequence (the length is then
// 1, so each bad byte becomes one '?').
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t at, std::size_t& length) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  length = 1;
  if (lead < 0x80) return lead;
  std::size_t count = 0;
  char32_t c = 0;
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    count = 2, c = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    count = 3, c = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    count = 4, c = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (at + count > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < count; ++i) {
    const auto next = static_cast<std::uint8_t>(text[at + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  length = count;
  return c;
}

}  // namespace

ShortString Utf8ToCp437(std::string_view utf8) {
  ShortString text;
  for (std::size_t at = 0; at < utf8.size() && text.Length() < ShortString::kMaxLength;) {
    std::size_t length = 1;
    const std::optional<char32_t> c = DecodeUtf8(utf8, at, length);
    const std::optional<std::uint8_t> byte = c ? UnicodeToCp437(*c) : std::nullopt;
    const char shown = byte ? static_cast<char>(*byte) : kLacking;
    text.Append(shown);
    at += length;
  }
  return text;
}

Cp437Text Utf8ToCp437Exactly(std::string_view utf8) {
  Cp437Text result;
  for (std::size_t at = 0; at < utf8.size();) {
    std::size_t length = 1;
    const std::optional<char32_t> c = DecodeUtf8(utf8, at, length);
    if (!c) return Cp437Text{false, std::string(utf8), {}};
    if (const std::optional<std::uint8_t> byte = Cp437TextByte(*c)) {
      result.text += static_cast<char>(*byte);
    } else if (result.lacking.empty()) {
      result.lacking = std::string(utf8.substr(at, length));
    }
    at += length;
  }
  if (!result.lacking.empty()) result.text.clear();
  return result;
}
