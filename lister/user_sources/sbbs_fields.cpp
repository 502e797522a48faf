// Synchronet's number fields, as both of its formats store them.

#include <charconv>
#include <cstdint>
#include <string_view>

#include "lister/user_sources/sbbs_user_base.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double SbbsByteCount(std::string_view text) {
  // Nearly every count is digits alone, which at most nineteen of can
  // never overflow: those take one plain loop.
  constexpr std::size_t kSafeDigits = 19;
  if (text.size() <= kSafeDigits) {
    std::uint64_t plain = 0;
    std::size_t digit = 0;
    for (; digit < text.size() && IsDigit(text[digit]); ++digit) plain = plain * 10 + static_cast<std::uint64_t>(text[digit] - '0');
    if (digit == text.size()) return static_cast<double>(plain);
  }
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  // Whole bytes are exact in 64 bits, which is what the BBS counts in;
  // beyond that the double is as exact as a figure in tenths of a
  // megabyte can show anyway.
  std::uint64_t whole = 0;
  const char* const begin = text.data() + at;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(begin, end, whole);
  double value = static_cast<double>(whole);
  at = static_cast<std::size_t>(stop - text.data());
  if (error == std::errc::result_out_of_range) {
    value = 0;
    for (at = static_cast<std::size_t>(begin - text.data()); at < text.size() && IsDigit(text[at]); ++at) {
      value = value * 10 + (text[at] - '0');
    }
  }
  // An estimate such as "10.1G" from the versions that wrote large counts
  // so in a field of ten characters.
  if (at < text.size() && text[at] == '.') {
    double scale = 0.1;
    for (++at; at < text.size() && IsDigit(text[at]); ++at, scale /= 10) value += scale * (text[at] - '0');
  }
  if (at < text.size()) {
    constexpr std::string_view kUnits = "KMGT";
    const std::size_t unit = kUnits.find(text[at]);
    if (unit != std::string_view::npos) {
      for (std::size_t i = 0; i <= unit; ++i) value *= 1024;
    }
  }
  return value;
}

std::uint64_t SbbsHexFlags(std::string_view text) {
  std::uint64_t flags = 0;
  for (char c : text) {
    std::uint64_t digit = 0;
    if (IsDigit(c)) {
      digit = static_cast<std::uint64_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint64_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint64_t>(c - 'A' + 10);
    } else {
      break;
    }
    flags = flags << 4 | digit;
  }
  return flags;
}
