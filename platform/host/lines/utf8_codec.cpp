#include "platform/host/lines/utf8_codec.h"

#include "platform/host/cp437.h"

namespace {

namespace utf8 {
constexpr std::uint8_t FirstLead = 0xC2;   // C0h and C1h only start overlong forms
constexpr std::uint8_t FirstLead3 = 0xE0;
constexpr std::uint8_t FirstLead4 = 0xF0;
constexpr std::uint8_t LastLead = 0xF4;    // beyond: past U+10FFFF
constexpr std::uint8_t PayloadBits = 0x3F;  // of a continuation byte
// Shifted right by the sequence's length: the payload bits of its lead.
constexpr std::uint8_t LeadBits = 0x7F;
constexpr std::uint8_t LowestContinuation = 0x80;
constexpr std::uint8_t HighestContinuation = 0xBF;
}  // namespace utf8

// Leads whose second byte has a narrower range than a continuation's: that
// shuts out overlong forms, the surrogates and what lies past U+10FFFF.
struct SecondByte {
  std::uint8_t lead, low, high;
};
constexpr SecondByte kNarrowed[] = {{0xE0, 0xA0, 0xBF}, {0xED, 0x80, 0x9F}, {0xF0, 0x90, 0xBF}, {0xF4, 0x80, 0x8F}};

constexpr std::uint8_t kNoForm = '?';

std::array<Utf8Char, 256> MakeTable() {
  std::array<Utf8Char, 256> table{};
  for (unsigned b = 0; b < table.size(); ++b) {
    char bytes[4];
    const std::size_t n = EncodeUtf8(Cp437TextCharacter(static_cast<std::uint8_t>(b)), bytes);
    table[b].size = static_cast<std::uint8_t>(n);
    for (std::size_t i = 0; i < n; ++i) table[b].bytes[i] = static_cast<std::uint8_t>(bytes[i]);
  }
  return table;
}

}  // namespace

const Utf8Char& Cp437AsUtf8(std::uint8_t byte) {
  static const std::array<Utf8Char, 256> table = MakeTable();
  return table[byte];
}

void AppendUtf8(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
  for (std::size_t i = 0; i < size; ++i) {
    const Utf8Char& c = Cp437AsUtf8(data[i]);
    out.insert(out.end(), c.bytes.begin(), c.bytes.begin() + c.size);
  }
}

void Utf8Decoder::Decode(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
  for (std::size_t i = 0; i < size; ++i) Take(data[i], out);
}

void Utf8Decoder::Release(std::vector<std::uint8_t>& out) {
  out.insert(out.end(), held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(count_));
  count_ = 0;
}

bool Utf8Decoder::Continues(std::uint8_t byte) const {
  std::uint8_t low = utf8::LowestContinuation;
  std::uint8_t high = utf8::HighestContinuation;
  if (count_ == 1) {
    for (const SecondByte& narrowed : kNarrowed) {
      if (held_[0] == narrowed.lead) {
        low = narrowed.low;
        high = narrowed.high;
      }
    }
  }
  return byte >= low && byte <= high;
}

void Utf8Decoder::Take(std::uint8_t byte, std::vector<std::uint8_t>& out) {
  if (count_ > 0) {
    if (Continues(byte)) {
      held_[count_++] = byte;
      value_ = (value_ << 6) | (byte & utf8::PayloadBits);
      if (count_ < length_) return;
      count_ = 0;
      out.push_back(Cp437TextByte(value_).value_or(kNoForm));
      return;
    }
    // Broken off: what came so far passes as it is, and this byte starts
    // afresh.
    Release(out);
  }
  if (byte < utf8::FirstLead || byte > utf8::LastLead) {
    // ASCII, a stray continuation, or a byte that starts no sequence.
    out.push_back(byte);
    return;
  }
  length_ = byte >= utf8::FirstLead4 ? 4 : byte >= utf8::FirstLead3 ? 3 : 2;
  value_ = byte & (utf8::LeadBits >> length_);
  held_[0] = byte;
  count_ = 1;
}
