// A telnet client's bytes the door never agreed to: a client that starts
// compressing its own stream (IAC SB COMPRESS2 IAC SE, an option the door
// refuses) must not make the door inflate what follows; the text after it
// still arrives as typed, however the reads cut the stream. Found by
// fuzzing the telnet input decoder.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host/lines/telnet_line.h"

namespace {

// The client's end of the socket: hands out `stream` in pieces of at most
// `piece` bytes, takes whatever the door writes.
class Wire : public CallerLine {
 public:
  Wire(std::string stream, std::size_t piece) : stream_(std::move(stream)), piece_(piece) {}
  std::size_t Read(std::uint8_t* data, std::size_t room) override {
    const std::size_t n = std::min({room, piece_, stream_.size() - at_});
    std::copy_n(stream_.data() + at_, n, data);
    at_ += n;
    return n;
  }
  std::size_t Write(const std::uint8_t*, std::size_t size) override { return size; }
  ModemInputs Inputs() override { return ModemInputs{true, true, true, false}; }
  void Close() override {}
  bool Drained() const { return at_ == stream_.size(); }

 private:
  std::string stream_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

std::string Typed(const std::string& stream, std::size_t piece, std::size_t room) {
  auto wire = std::make_unique<Wire>(stream, piece);
  const Wire* client = wire.get();
  TelnetLine line(std::move(wire), TelnetLine::Negotiation::Offer);
  std::string typed;
  std::string buffer(room, '\0');
  for (int reads = 0; !client->Drained() && reads < 10000; ++reads) {
    const std::size_t got = line.Read(reinterpret_cast<std::uint8_t*>(buffer.data()), room);
    typed.append(buffer, 0, got);
  }
  return typed;
}

TEST(TelnetInput, AClientsOwnCompressionIsNotObeyed) {
  const std::string startCompression = "\xff\xfa\x56\xff\xf0";
  // The same, ended not by SE but by another command (a protocol error
  // that libtelnet takes as the end of the subnegotiation).
  const std::string cutShort = "\xff\xfa\x56\xff\xfd\x01";
  const struct {
    std::string stream;
    std::string typed;
  } rows[] = {
      {"jo" + startCompression + "hn\r", "john\r"},
      {startCompression + "hello", "hello"},
      {"a" + cutShort + "bc", "abc"},
      // An escaped 0xFF before it is data, and an SB of another option
      // before it is left alone.
      {std::string("\xff\xff") + startCompression + "x", "\xffx"},
      {std::string("\xff\xfa\x18\x00\x41\xff\xf0", 7) + startCompression + "ok", "ok"},
      // An SB cut short by an SB of COMPRESS2 inside it.
      {std::string("\xff\xfa\x18") + startCompression + "ok", "ok"},
      // A subnegotiation cut short by IAC and a byte other than SE, after
      // which an SB of COMPRESS2 begins, itself cut short.
      {std::string("\xff\xfa\x24\x00\xff\x00\xfa\x56\r\n\xff\x62hi", 14), "hi"},
  };
  for (const auto& row : rows) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4096}}) {
      for (std::size_t room : {std::size_t{1}, std::size_t{64}}) {
        EXPECT_EQ(Typed(row.stream, piece, room), row.typed) << "piece " << piece << " room " << room;
      }
    }
  }
}

}  // namespace
