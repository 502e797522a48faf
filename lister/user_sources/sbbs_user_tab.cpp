// A record of Synchronet's user.tab: fields separated by TABs, the rest of
// the 999 bytes TABs, then LF. Fields are found by their place; later
// versions only ever add fields at the end.

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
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

}  // namespace

bool ReadUserTabRecord(std::span<const std::uint8_t> record, std::uint32_t number, UserEntry& entry) {
  if (record.size() != kUserTabRecordSize || record.back() != kLineEnd) return false;
  const char* const line = reinterpret_cast<const char*>(record.data());
  const char* const end = line + record.size() - 1;

  // A field missing at the end of a short line reads as empty.
  std::array<std::uint16_t, field::LastRead + 1> ends;
  const std::size_t found = FindFieldEnds(line, static_cast<std::size_t>(end - line), ends);
  std::fill(ends.begin() + static_cast<std::ptrdiff_t>(found), ends.end(), static_cast<std::uint16_t>(end - line));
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

  // Into the name already there: a new text would clear all its room first.
  entry.name.Clear();
  entry.name.Append(alias);
  entry.uploadAmount = SbbsByteCount(fieldAt(field::UploadBytes));
  entry.downloadAmount = SbbsByteCount(fieldAt(field::DownloadBytes));
  return true;
}
