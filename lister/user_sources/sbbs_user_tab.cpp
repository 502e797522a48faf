// A record of Synchronet's user.tab: fields separated by TABs, the rest of
// the 999 bytes TABs, then LF. Fields are found by their place; later
// versions only ever add fields at the end.

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <string_view>

#include "lister/user_sources/sbbs_user_base.h"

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
constexpr std::size_t kWord = sizeof(std::uint64_t);

// Bit 7 of each byte of the word that is a TAB, and no other bit: the
// TABs of eight bytes found at once, where a search for each TAB in turn
// costs a call per field.
std::uint64_t SeparatorBytes(std::uint64_t word) {
  constexpr std::uint64_t kTabs = 0x0909090909090909;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
  const std::uint64_t x = word ^ kTabs;  // a TAB is now a zero byte
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The places of the first ends.size() TABs of the line; how many there are.
template <std::size_t N>
std::size_t FindSeparators(const char* line, std::size_t length, std::array<std::uint16_t, N>& ends) {
  std::size_t found = 0;
  std::size_t at = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; at + kWord <= length && found < N; at += kWord) {
      std::uint64_t word = 0;
      std::memcpy(&word, line + at, kWord);
      for (std::uint64_t tabs = SeparatorBytes(word); tabs != 0 && found < N; tabs &= tabs - 1) {
        ends[found++] = static_cast<std::uint16_t>(at + static_cast<std::size_t>(std::countr_zero(tabs)) / 8);
      }
    }
  }
  for (; at < length && found < N; ++at) {
    if (line[at] == kSeparator) ends[found++] = static_cast<std::uint16_t>(at);
  }
  return found;
}

}  // namespace

bool ReadUserTabRecord(std::span<const std::uint8_t> record, std::uint32_t number, UserEntry& entry) {
  if (record.size() != kUserTabRecordSize || record.back() != kLineEnd) return false;
  const char* const line = reinterpret_cast<const char*>(record.data());
  const char* const end = line + record.size() - 1;

  // A field missing at the end of a short line reads as empty.
  std::array<std::uint16_t, field::LastRead + 1> ends;
  const std::size_t found = FindSeparators(line, static_cast<std::size_t>(end - line), ends);
  for (std::size_t i = found; i < ends.size(); ++i) ends[i] = static_cast<std::uint16_t>(end - line);
  const auto fieldAt = [&](std::size_t i) {
    const std::size_t start = i == 0 ? 0 : std::min<std::size_t>(ends[i - 1] + 1, ends[i]);
    return std::string_view(line + start, ends[i] - start);
  };
  // A record whose number is not its place is not a user's: a slot being
  // written, or a damaged file.
  const std::string_view own = fieldAt(field::Number);
  std::uint32_t stated = 0;
  const auto [parsed, error] = std::from_chars(own.data(), own.data() + own.size(), stated);
  if (error != std::errc() || parsed != own.data() + own.size() || stated != number) return false;

  const std::string_view alias = fieldAt(field::Alias);
  if (alias.empty()) return false;
  if ((SbbsHexFlags(fieldAt(field::Misc)) & (sbbs_misc::Deleted | sbbs_misc::Inactive)) != 0) return false;

  entry.name = ShortString(alias);
  entry.uploadAmount = SbbsByteCount(fieldAt(field::UploadBytes));
  entry.downloadAmount = SbbsByteCount(fieldAt(field::DownloadBytes));
  return true;
}
