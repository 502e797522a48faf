// A record of Synchronet's user.tab: fields separated by TABs, the rest of
// the 999 bytes TABs, then LF. Fields are found by their place; later
// versions only ever add fields at the end.
//
// The parse runs once a record over a whole user base, so it is written to
// take the same steps whatever the record holds: a loop whose length
// follows the data (one turn a TAB, a digit or a 64-byte block) costs a
// mispredicted branch at its end, and those were most of its time. Only
// fields longer than any the BBS writes take the general way.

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

constexpr std::size_t kBlock = 64;
constexpr std::size_t kFullBlocks = kLineLength / kBlock;
constexpr std::size_t kBlocks = (kLineLength + kBlock - 1) / kBlock;

// Bit i set where byte i of the 64 at `bytes` is a TAB.
[[gnu::always_inline]] inline std::uint64_t TabsIn(const char* bytes) {
#if defined(__SSE2__)
  const __m128i tabs = _mm_set1_epi8(kSeparator);
  const auto in16 = [&](std::size_t offset) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + offset));
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, tabs))));
  };
  return in16(0) | in16(16) << 16 | in16(32) << 32 | in16(48) << 48;
#else
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < kBlock; ++i) mask |= static_cast<std::uint64_t>(bytes[i] == kSeparator) << i;
  return mask;
#endif
}

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighs = 0x8080808080808080;

// The set bits of each byte of `mask`, summed from byte 0 up to each byte:
// byte i holds the count in bytes 0 to i, byte 7 the whole count.
[[gnu::always_inline]] inline std::uint64_t RunningCounts(std::uint64_t mask) {
  std::uint64_t s = mask - ((mask >> 1) & 0x5555555555555555);
  s = (s & 0x3333333333333333) + ((s >> 2) & 0x3333333333333333);
  s = (s + (s >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return s * kOnes;
}

// Where bit `rank` (0 for the lowest) of those in `byte` lies.
constexpr std::array<std::array<std::uint8_t, 8>, 256> kBitOfRank = [] {
  std::array<std::array<std::uint8_t, 8>, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    std::size_t rank = 0;
    for (std::uint8_t bit = 0; bit < 8; ++bit) {
      if ((byte >> bit & 1) != 0) table[byte][rank++] = bit;
    }
  }
  return table;
}();

// Where set bit `rank` of `mask` lies; there must be more than `rank` of
// them. Found without a loop: the byte from the running counts, the bit
// from a table.
[[gnu::always_inline]] inline std::size_t BitOfRank(std::uint64_t mask, std::size_t rank) {
  const std::uint64_t counts = RunningCounts(mask);
  // High bit set in each byte whose running count exceeds `rank` (no count
  // reaches 128, so no byte borrows from the next).
  const std::uint64_t past = ((counts | kHighs) - (rank + 1) * kOnes) & kHighs;
  const auto byte = static_cast<std::size_t>(std::countr_zero(past)) / 8;
  const std::size_t before = static_cast<std::size_t>((counts << 8) >> (8 * byte)) & 0xFF;
  return 8 * byte + kBitOfRank[(mask >> (8 * byte)) & 0xFF][rank - before];
}

// The TABs of a line, block by block, up to the block that holds the one
// that ends the last field read.
class LineTabs {
 public:
  explicit LineTabs(const char* line) {
    for (;;) {
      std::uint64_t mask = 0;
      if (blocks_ < kFullBlocks) {
        mask = TabsIn(line + blocks_ * kBlock);
      } else {
        // The line's last bytes, short of a block.
        std::array<char, kBlock> tail{};
        std::memcpy(tail.data(), line + blocks_ * kBlock, kLineLength - blocks_ * kBlock);
        mask = TabsIn(tail.data());
      }
      masks_[blocks_] = mask;
      Note(first_, seen_);
      Note(second_, seen_);
      seen_ += RunningCounts(mask) >> 56;
      ++blocks_;
      if (seen_ > field::LastRead || blocks_ == kBlocks) break;
    }
  }

  // Where TAB `index` (0 for the first) lies; kLineLength when the line
  // has fewer. Only the two indexes given to Find are found so.
  template <std::size_t Index>
  std::size_t Find() const {
    static_assert(Index == kFirstFound || Index == kSecondFound);
    const Place& place = Index == kFirstFound ? first_ : second_;
    if (seen_ <= Index) return kLineLength;
    return place.block * kBlock + BitOfRank(masks_[place.block], Index - place.before);
  }

  // The first TAB after `at`, kLineLength when there is none; `at` may be
  // kLineLength, or one before the line (as size_t, one below 0).
  std::size_t After(std::size_t at) const {
    const std::size_t from = at + 1;
    if (from >= kLineLength) return kLineLength;
    std::size_t block = from / kBlock;
    std::uint64_t mask = masks_[block] & (~std::uint64_t{0} << (from % kBlock));
    while (mask == 0) {
      if (++block == blocks_) return kLineLength;
      mask = masks_[block];
    }
    return block * kBlock + static_cast<std::size_t>(std::countr_zero(mask));
  }

  // The TABs before the misc field and before the upload count.
  static constexpr std::size_t kFirstFound = field::Misc - 1;
  static constexpr std::size_t kSecondFound = field::UploadBytes - 1;

 private:
  // The block that holds a TAB found by its index, and the TABs before it.
  struct Place {
    std::size_t index = 0;
    std::size_t block = 0;
    std::size_t before = 0;
  };
  // The last block that begins at or before the TAB is the one that holds
  // it, once the whole count passes its index.
  void Note(Place& place, std::size_t seen) const {
    const bool starts = seen <= place.index;
    place.block = starts ? blocks_ : place.block;
    place.before = starts ? seen : place.before;
  }

  std::array<std::uint64_t, kBlocks> masks_;
  std::size_t blocks_ = 0;
  std::size_t seen_ = 0;
  Place first_{kFirstFound};
  Place second_{kSecondFound};
};

// The field between two TABs (or the line's start and a TAB): empty when
// the line ended before it.
std::string_view FieldBetween(const char* line, std::size_t before, std::size_t end) {
  const std::size_t start = std::min(before + 1, end);
  return std::string_view(line + start, end - start);
}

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
  const std::uint64_t wrong =
      (((word & 0xF0F0F0F0F0F0F0F0) ^ 0x3030303030303030) | (((word + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) ^ 0x3030303030303030)) & kept;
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

// A field that lies with eight bytes of the record after its start.
bool HasEightBytes(std::string_view text, const char* recordEnd) { return recordEnd - text.data() >= 8; }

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

// The fields read after a TAB found by its index lie one TAB after another.
static_assert(field::Number == 0 && field::Alias == 1, "the first fields end at the first TABs");
static_assert(field::DownloadBytes == field::UploadBytes + 2, "one field between the counts");

}  // namespace

bool ReadUserTabFields(std::span<const std::uint8_t> record, std::uint32_t number, UserTabFields& fields) {
  if (record.size() != kUserTabRecordSize || record.back() != kLineEnd) return false;
  const char* const line = reinterpret_cast<const char*>(record.data());
  const char* const recordEnd = line + record.size();

  const LineTabs tabs(line);
  const std::size_t numberEnd = tabs.After(~std::size_t{0});
  const std::size_t aliasEnd = tabs.After(numberEnd);
  // A record whose number is not its place is not a user's: a slot being
  // written, or a damaged file.
  std::uint32_t stated = 0;
  if (!ReadNumber(FieldBetween(line, ~std::size_t{0}, numberEnd), recordEnd, stated) || stated != number) {
    return false;
  }
  fields.alias = FieldBetween(line, numberEnd, aliasEnd);
  if (fields.alias.empty()) return false;

  const std::size_t beforeMisc = tabs.Find<LineTabs::kFirstFound>();
  const std::string_view misc = FieldBetween(line, beforeMisc, tabs.After(beforeMisc));
  if ((ReadMisc(misc, recordEnd) & (sbbs_misc::Deleted | sbbs_misc::Inactive)) != 0) return false;

  // A field missing at the end of a short line reads as empty.
  const std::size_t beforeUpload = tabs.Find<LineTabs::kSecondFound>();
  const std::size_t uploadEnd = tabs.After(beforeUpload);
  const std::size_t beforeDownload = tabs.After(uploadEnd);
  fields.uploadAmount = ReadByteCount(FieldBetween(line, beforeUpload, uploadEnd), recordEnd);
  fields.downloadAmount = ReadByteCount(FieldBetween(line, beforeDownload, tabs.After(beforeDownload)), recordEnd);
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
