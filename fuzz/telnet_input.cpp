// The telnet input decoder (libtelnet under TelnetLine) on any byte stream
// from a client, read whole and again in pieces of the sizes the input
// chooses, into rooms as small as one byte: the data the program reads and
// the answers the door sends back are the same either way (but for how
// often a repeated reply goes), and no read gives more than its room.
//
// Input: a flags byte (1: the BBS negotiated, answer only), a room size
// byte, a count of cut places and that many words, then the stream.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/host/lines/telnet_line.h"

namespace {

// The socket under the telnet layer: hands out the client's bytes up to
// the next cut, takes everything written.
class Wire : public CallerLine {
 public:
  Wire(std::string_view stream, std::vector<std::size_t> cuts, std::string& written)
      : stream_(stream), cuts_(std::move(cuts)), written_(written) {}

  std::size_t Read(std::uint8_t* data, std::size_t room) override {
    std::size_t end = stream_.size();
    for (std::size_t cut : cuts_) {
      if (cut > at_) {
        end = std::min(end, cut);
        break;
      }
    }
    const std::size_t n = std::min(room, end - at_);
    std::copy_n(stream_.data() + at_, n, data);
    at_ += n;
    return n;
  }
  std::size_t Write(const std::uint8_t* data, std::size_t size) override {
    written_.append(reinterpret_cast<const char*>(data), size);
    return size;
  }
  ModemInputs Inputs() override { return ModemInputs{true, true, true, false}; }
  void Close() override {}
  bool Drained() const { return at_ >= stream_.size(); }

 private:
  std::string_view stream_;
  std::vector<std::size_t> cuts_;
  std::size_t at_ = 0;
  std::string& written_;
};

struct Decoded {
  std::string data;
  std::string answers;
};

Decoded Run(TelnetLine::Negotiation negotiation, std::string_view stream, std::vector<std::size_t> cuts,
            std::size_t room) {
  Decoded out;
  auto wire = std::make_unique<Wire>(stream, std::move(cuts), out.answers);
  const Wire* wireSeen = wire.get();
  TelnetLine line(std::move(wire), negotiation);
  std::vector<std::uint8_t> buffer(room);
  // Each read takes at least one byte off the wire until it is empty.
  for (std::size_t reads = 0; !wireSeen->Drained(); ++reads) {
    FUZZ_CHECK(reads <= stream.size(), "a read took nothing");
    const std::size_t got = line.Read(buffer.data(), room);
    FUZZ_CHECK(got <= room, std::to_string(got) + " into " + std::to_string(room));
    out.data.append(reinterpret_cast<const char*>(buffer.data()), got);
  }
  return out;
}

// The answers with each negotiation reply that repeats the one before it
// for the same option taken out: the line sends such a repeat once while
// the first is still waiting to go out, so how often it goes depends on
// when the wire took the first, not on what the client said.
std::string WithoutRepeatedReplies(const std::string& answers) {
  constexpr unsigned char kIac = 0xFF, kWill = 0xFB, kDont = 0xFE;
  std::string kept;
  std::string lastFor[256];
  for (std::size_t i = 0; i < answers.size();) {
    const auto byte = static_cast<unsigned char>(answers[i]);
    const auto next = i + 1 < answers.size() ? static_cast<unsigned char>(answers[i + 1]) : 0;
    if (byte == kIac && next == kIac) {
      kept.append(answers, i, 2);
      i += 2;
    } else if (byte == kIac && next >= kWill && next <= kDont && i + 2 < answers.size()) {
      const std::string reply = answers.substr(i, 3);
      std::string& last = lastFor[static_cast<unsigned char>(answers[i + 2])];
      if (reply != last) kept += reply;
      last = reply;
      i += 3;
    } else {
      kept += answers[i++];
    }
  }
  return kept;
}

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (char c : bytes.substr(0, 200)) {
    text += kDigits[static_cast<unsigned char>(c) >> 4];
    text += kDigits[c & 0xF];
    text += ' ';
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  const auto negotiation =
      (in.Byte() & 1) != 0 ? TelnetLine::Negotiation::AnswerOnly : TelnetLine::Negotiation::Offer;
  const std::size_t room = 1 + in.Byte();
  std::vector<std::size_t> cuts;
  for (std::uint8_t n = in.Byte() % 32; n > 0; --n) cuts.push_back(in.Word());
  std::sort(cuts.begin(), cuts.end());
  const std::string_view stream = in.Rest();

  const Decoded whole = Run(negotiation, stream, {}, 65536);
  const Decoded pieces = Run(negotiation, stream, cuts, room);
  FUZZ_CHECK(pieces.data == whole.data, "read whole: " + Hex(whole.data) + "\nin pieces: " + Hex(pieces.data));
  FUZZ_CHECK(WithoutRepeatedReplies(pieces.answers) == WithoutRepeatedReplies(whole.answers), "answers whole: " + Hex(whole.answers) + "\nin pieces: " + Hex(pieces.answers));
  FUZZ_CHECK(whole.data.size() <= stream.size(), "more data than bytes");
  return 0;
}
