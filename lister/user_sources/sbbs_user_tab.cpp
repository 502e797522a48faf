// A record of Synchronet's user.tab: fields separated by TABs, the rest of
// the 999 bytes TABs, then LF. Fields are found by their place; later
// versions only ever add fields at the end.
//
// The parse runs once a record over a whole user base. Its number fields
// are read a word at a time, in the same steps whatever their length: a
// loop a digit costs a mispredicted branch at its end, as dear as the rest
// of the field's reading. Longer fields (a count past 16 digits, flags past
// 8) and ones that are not digits alone take the general way.

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <string_view>

#include "lister/user_sources/sbbs_user_base.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

namespace field {
constexpr std::size_t Number = 0;
constexpr std::size_t Alias = 1;
constexpr std::size_t Misc = 16;
constexpr std::size_t UploadBytes = 42;
constexpr std::size_t DownloadBytes = 44;
constexpr std::size_t LastRead = DownloadBytes;
}  // namespace field

constexpr char kSeparator = '\t';
constexpr std::uint8_t kLineEnd = '\n';
constexpr std::size_t kLineLength = kUserTabRecordSize - 1;

// Where each TAB up to the one that ends the last field read lies, into
// ends[0..]; how many of them there are. Sixty-four bytes are compared at
// once where the processor can, and the TABs of such a block are taken in
// one short loop: picking out only the wanted TABs costs a mispredicted
// branch for each of them, more than walking every TAB up to the last.
template <std::size_t N>
std::size_t FindFieldEnds(const char* line, std::size_t length, std::array<std::uint16_t, N>& ends) {
  std::size_t seen = 0;
  std::size_t at = 0;
#if defined(__SSE2__)
  constexpr std::size_t kBlock = 64;
  const __m128i tabs = _mm_set1_epi8(kSeparator);
  const auto tabsIn = [&](std::size_t from) {
    const auto in16 = [&](std::size_t offset) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + from + offset));
      return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, tabs))));
    };
    return in16(0) | in16(16) << 16 | in16(32) << 32 | in16(48) << 48;
  };
  for (; at + kBlock <= length; at += kBlock) {
    for (std::uint64_t mask = tabsIn(at); mask != 0; mask &= mask - 1) {
      ends[seen] = static_cast<std::uint16_t>(at + static_cast<std::size_t>(std::countr_zero(mask)));
      if (++seen == N) return seen;
    }
  }
#endif
  for (; at < length; ++at) {
    if (line[at] != kSeparator) continue;
    ends[seen] = static_cast<std::uint16_t>(at);
    if (++seen == N) return seen;
  }
  return seen;
}

// The number fields' readers below are each inlined where they are used:
// a call a field costs about what reading it does.

// Up to eight bytes from `text`'s start as one word, byte 0 lowest; bytes
// past the text are read from the record (there must be eight bytes there)
// and cleared.
[[gnu::always_inline]] inline std::uint64_t EightBytes(std::string_view text) {
  std::uint64_t word = 0;
  std::memcpy(&word, text.data(), sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return text.size() >= 8 ? word : word & ((std::uint64_t{1} << (8 * text.size())) - 1);
}

// Whether the first `count` (at most eight) bytes of `word` are all
// decimal digits, and their value.
[[gnu::always_inline]] inline bool DigitsOf(std::uint64_t word, std::size_t count, std::uint64_t& value) {
  const std::uint64_t kept = count >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
  // A byte is '0' to '9' when it is 0x3X, and still so with 6 added (a
  // byte that passes the first test cannot carry into the next).
  constexpr std::uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0;
  constexpr std::uint64_t kDigitNibbles = 0x3030303030303030;
  const std::uint64_t wrong = (((word & kHighNibbles) ^ kDigitNibbles) |
                               (((word + 0x0606060606060606) & kHighNibbles) ^ kDigitNibbles)) & kept;
  // The digits moved up so the last is in byte 7, zeros in front: eight
  // digits, the first in byte 0.
  std::uint64_t digits = word & 0x0F0F0F0F0F0F0F0F & kept;
  digits = count == 0 ? 0 : digits << (8 * (8 - count));
  digits = digits * 10 + (digits >> 8);
  digits = (((digits & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
            (((digits >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
           32;
  value = digits;
  return wrong == 0;
}

// A field with eight bytes of the record from its start.
[[gnu::always_inline]] inline bool HasEightBytes(std::string_view text, const char* recordEnd) {
  return recordEnd - text.data() >= 8;
}

// The user number: digits only, none too many.
[[gnu::always_inline]] inline bool ReadNumber(std::string_view text, const char* recordEnd, std::uint32_t& number) {
  if (text.size() <= 8 && HasEightBytes(text, recordEnd)) {
    std::uint64_t value = 0;
    number = 0;
    if (!DigitsOf(EightBytes(text), text.size(), value) || text.empty()) return false;
    number = static_cast<std::uint32_t>(value);
    return true;
  }
  const auto [parsed, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && parsed == text.data() + text.size();
}

// A count of bytes as SbbsByteCount reads it; up to sixteen digits alone
// go the short way.
[[gnu::always_inline]] inline double ReadByteCount(std::string_view text, const char* recordEnd) {
  if (text.size() <= 16 && HasEightBytes(text, recordEnd)) {
    const std::size_t highCount = text.size() > 8 ? text.size() - 8 : 0;
    const std::size_t lowCount = text.size() - highCount;
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    const bool highDigits = DigitsOf(EightBytes(text), highCount, high);
    const bool lowDigits = DigitsOf(EightBytes(text.substr(highCount)), lowCount, low);
    if (highDigits && lowDigits) return static_cast<double>(high * 100'000'000 + low);
  }
  return SbbsByteCount(text);
}

constexpr std::uint8_t kNotHex = 0xFF;
constexpr std::array<std::uint8_t, 256> kHexValue = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(kNotHex);
  for (std::uint8_t i = 0; i < 10; ++i) table['0' + i] = i;
  for (std::uint8_t i = 0; i < 6; ++i) table['a' + i] = table['A' + i] = static_cast<std::uint8_t>(10 + i);
  return table;
}();

// The misc flags as SbbsHexFlags reads them; up to eight characters go
// the short way, in eight steps whatever their length.
[[gnu::always_inline]] inline std::uint64_t ReadMisc(std::string_view text, const char* recordEnd) {
  if (text.size() > 8 || !HasEightBytes(text, recordEnd)) return SbbsHexFlags(text);
  std::uint64_t flags = 0;
  bool going = true;
  for (std::size_t i = 0; i < 8; ++i) {
    const std::uint8_t digit = kHexValue[static_cast<std::uint8_t>(text.data()[i])];
    going = going & (i < text.size()) & (digit != kNotHex);
    flags = going ? flags << 4 | digit : flags;
  }
  return flags;
}

}  // namespace

bool ReadUserTabFields(std::span<const std::uint8_t> record, std::uint32_t number, UserTabFields& fields) {
  if (record.size() != kUserTabRecordSize || record.back() != kLineEnd) return false;
  const char* const line = reinterpret_cast<const char*>(record.data());
  const char* const recordEnd = line + record.size();

  // A field missing at the end of a short line reads as empty.
  std::array<std::uint16_t, field::LastRead + 1> ends;
  const std::size_t found = FindFieldEnds(line, kLineLength, ends);
  std::fill(ends.begin() + static_cast<std::ptrdiff_t>(found), ends.end(), static_cast<std::uint16_t>(kLineLength));
  const auto fieldAt = [&](std::size_t i) {
    const std::size_t start = i == 0 ? 0 : std::min<std::size_t>(ends[i - 1] + 1, ends[i]);
    return std::string_view(line + start, ends[i] - start);
  };
  // A record whose number is not its place is not a user's: a slot being
  // written, or a damaged file.
  std::uint32_t stated = 0;
  if (!ReadNumber(fieldAt(field::Number), recordEnd, stated) || stated != number) return false;
  fields.alias = fieldAt(field::Alias);
  if (fields.alias.empty()) return false;
  if ((ReadMisc(fieldAt(field::Misc), recordEnd) & (sbbs_misc::Deleted | sbbs_misc::Inactive)) != 0) return false;
  fields.uploadAmount = ReadByteCount(fieldAt(field::UploadBytes), recordEnd);
  fields.downloadAmount = ReadByteCount(fieldAt(field::DownloadBytes), recordEnd);
  return true;
}

bool ReadUserTabRecord(std::span<const std::uint8_t> record, std::uint32_t number, UserEntry& entry) {
  UserTabFields fields;
  if (!ReadUserTabFields(record, number, fields)) return false;
  // Into the name already there: a new text would clear all its room first.
  entry.name.Clear();
  entry.name.Append(fields.alias);
  entry.uploadAmount = fields.uploadAmount;
  entry.downloadAmount = fields.downloadAmount;
  return true;
}
