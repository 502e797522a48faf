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
// The TABs that end the fields read (and the fields before them): the
// rest of the line is never looked at.
constexpr std::array<std::size_t, 8> kEndsWanted = {
    field::Number,          field::Alias,         field::Misc - 1,         field::Misc,
    field::UploadBytes - 1, field::UploadBytes,   field::DownloadBytes - 1, field::DownloadBytes};

#if defined(__SSE2__)
// The set bits of a byte: the processors SSE2 promises need not count
// them in one instruction.
constexpr std::array<std::uint8_t, 256> kBitsIn = [] {
  std::array<std::uint8_t, 256> bits{};
  for (std::size_t b = 0; b < bits.size(); ++b) bits[b] = static_cast<std::uint8_t>(std::popcount(b));
  return bits;
}();
#endif

// Where TAB number n of the line is, for each n of kEndsWanted, into
// ends[n]; how many of them there are. Sixteen bytes are compared at once
// where the processor can, and only the blocks that hold a wanted TAB are
// taken apart: a search for each TAB in turn costs more than the rest of
// the list together.
template <std::size_t N>
std::size_t FindFieldEnds(const char* line, std::size_t length, std::array<std::uint16_t, N>& ends) {
  std::size_t want = 0;
  std::size_t seen = 0;  // TABs before `at`
  std::size_t at = 0;
#if defined(__SSE2__)
  constexpr std::size_t kBlock = 16;
  const __m128i tabs = _mm_set1_epi8(kSeparator);
  for (; at + kBlock <= length && want < kEndsWanted.size(); at += kBlock) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + at));
    const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, tabs)));
    const std::size_t count = kBitsIn[mask & 0xFF] + kBitsIn[mask >> 8];
    for (; want < kEndsWanted.size() && kEndsWanted[want] < seen + count; ++want) {
      std::uint32_t rest = mask;
      for (std::size_t skip = kEndsWanted[want] - seen; skip > 0; --skip) rest &= rest - 1;
      ends[kEndsWanted[want]] = static_cast<std::uint16_t>(at + static_cast<std::size_t>(std::countr_zero(rest)));
    }
    seen += count;
  }
#endif
  for (; at < length && want < kEndsWanted.size(); ++at) {
    if (line[at] != kSeparator) continue;
    if (kEndsWanted[want] == seen) ends[kEndsWanted[want++]] = static_cast<std::uint16_t>(at);
    ++seen;
  }
  return want;
}

}  // namespace

bool ReadUserTabRecord(std::span<const std::uint8_t> record, std::uint32_t number, UserEntry& entry) {
  if (record.size() != kUserTabRecordSize || record.back() != kLineEnd) return false;
  const char* const line = reinterpret_cast<const char*>(record.data());
  const char* const end = line + record.size() - 1;

  // A field missing at the end of a short line reads as empty.
  std::array<std::uint16_t, field::LastRead + 1> ends;
  const std::size_t found = FindFieldEnds(line, static_cast<std::size_t>(end - line), ends);
  for (std::size_t i = found; i < kEndsWanted.size(); ++i) ends[kEndsWanted[i]] = static_cast<std::uint16_t>(end - line);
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
