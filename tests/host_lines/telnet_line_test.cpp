// telnet:HOST:PORT against a client of the test's own on the loopback
// interface: the options offered and refused, IAC taken out and doubled,
// Enter as one CR, carrier, back-pressure both ways, one caller at a time.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "platform/host/lines/line_spec.h"
#include "platform/host/lines/open_line.h"
#include "tests/host_lines/line_pump.h"
#include "tests/host_lines/socket_call.h"

namespace {

constexpr char kIac = '\xFF';

std::string Doubled(std::string_view bytes) {
  std::string escaped;
  for (char c : bytes) {
    escaped += c;
    if (c == kIac) escaped += c;
  }
  return escaped;
}

bool Saw(const LineCaller& caller, const std::string& command) {
  const auto& commands = caller.Commands();
  return std::find(commands.begin(), commands.end(), command) != commands.end();
}

// Pumps the caller until it has seen `command` from the door.
bool WaitForCommand(LineCaller& caller, const std::string& command) {
  for (int i = 0; i < 400 && !Saw(caller, command); ++i) caller.Pump(std::chrono::milliseconds(50));
  return Saw(caller, command);
}

TEST(TelnetLine, TheDoorOffersEchoSuppressGoAheadAndBinary) {
  LineCaller caller;
  auto line = AnswerCall("telnet:127.0.0.1:0", caller);
  ASSERT_TRUE(line);
  for (const char* command : {"WILL 1", "WILL 3", "WILL 0", "DO 0", "DO 3"}) {
    EXPECT_TRUE(WaitForCommand(caller, command)) << command;
  }
}

TEST(TelnetLine, EveryByteValueGoesBothWaysWithIacDoubledOnTheWire) {
  LineCaller caller;
  auto line = AnswerCall("telnet:127.0.0.1:0", caller);
  ASSERT_TRUE(line);
  ASSERT_TRUE(WriteLine(*line, AllBytes()));
  ASSERT_TRUE(caller.WaitFor(AllBytes()));
  const std::string& raw = caller.Raw();
  const std::string escaped = Doubled(AllBytes());
  ASSERT_GE(raw.size(), escaped.size());
  EXPECT_EQ(raw.substr(raw.size() - escaped.size()), escaped);

  ASSERT_TRUE(caller.Send(AllBytes()));  // the client doubles 0xFF itself
  EXPECT_EQ(ReadLine(*line, 256), AllBytes());
}

TEST(TelnetLine, EnterFromTheClientArrivesAsOneCr) {
  // Each row is sent in two parts, the program reading the first part's
  // bytes before the second is sent, so the pair of a CR split between two
  // reads is caught too.
  const struct {
    std::string first, firstRead, second, secondRead;
  } rows[] = {
      {std::string("a\r\0b", 4), "a\rb", "", ""},
      {"a\r\nb", "a\rb", "", ""},
      {"a\r", "a\r", std::string("\0b", 2), "b"},
      {"a\r", "a\r", "\nb", "b"},
      {"\r", "\r", "\r\n", "\r"},
      {std::string("\r\0\0", 3), std::string("\r\0", 2), "", ""},
      {std::string("\n\0x", 3), std::string("\n\0x", 3), "", ""},
      {"x\r", "x\r", "y", "y"},
  };
  LineCaller caller;
  auto line = AnswerCall("telnet:127.0.0.1:0", caller);
  ASSERT_TRUE(line);
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.first + "|" + row.second));
    ASSERT_TRUE(caller.SendRaw(row.first));
    EXPECT_EQ(ReadLine(*line, row.firstRead.size()), row.firstRead);
    if (row.second.empty()) continue;
    ASSERT_TRUE(caller.SendRaw(row.second));
    EXPECT_EQ(ReadLine(*line, row.secondRead.size()), row.secondRead);
  }
  // Nothing more came than the rows say.
  ASSERT_TRUE(caller.SendRaw("."));
  EXPECT_EQ(ReadLine(*line, 1), ".");
}

TEST(TelnetLine, CommandsAreTakenOutAndUnknownOptionsRefused) {
  LineCaller caller;
  auto line = AnswerCall("telnet:127.0.0.1:0", caller);
  ASSERT_TRUE(line);
  const std::string input = std::string("a") +
                            "\xFF\xFD\x18" +               // DO TERMINAL-TYPE
                            "b" + "\xFF\xFB\x1F" +         // WILL NAWS
                            "c" + "\xFF\xF1" +             // NOP
                            "\xFF\xF6" + "d" +             // AYT
                            "\xFF\xFA\x18\x01\xFF\xF0" +   // SB TERMINAL-TYPE SEND SE
                            "e";
  // Also split inside each command.
  for (std::size_t cut : {std::size_t{0}, std::size_t{2}, std::size_t{3}, std::size_t{9}, std::size_t{15}}) {
    SCOPED_TRACE(cut);
    ASSERT_TRUE(caller.SendRaw(input.substr(0, cut)));
    const std::string before = ReadLine(*line, std::count_if(input.begin(), input.begin() + cut, [](char c) {
                                                  return c >= 'a' && c <= 'e';
                                                }), std::chrono::seconds(2));
    ASSERT_TRUE(caller.SendRaw(input.substr(cut)));
    EXPECT_EQ(before + ReadLine(*line, 5 - before.size()), "abcde");
  }
  EXPECT_TRUE(WaitForCommand(caller, "WONT 24"));
  EXPECT_TRUE(WaitForCommand(caller, "DONT 31"));
}

TEST(TelnetLine, ASubnegotiationTooLongToKeepNeverReachesTheProgram) {
  // libtelnet keeps at most 16 KB of one; past that it would read the rest
  // as data. A doubled IAC in the part past the limit must not end it
  // either.
  LineCaller caller;
  auto line = AnswerCall("telnet:127.0.0.1:0", caller);
  ASSERT_TRUE(line);
  const struct {
    std::size_t size;
    std::string filler;
  } rows[] = {{16'000, "x"}, {16'385, "x"}, {20'000, "x"}, {1u << 20, "x"}, {20'000, "\xFF\xFF"}, {16'384, "\xFF\xFF"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.filler) + " " + std::to_string(row.size));
    std::string body;
    for (std::size_t i = 0; i < row.size; ++i) body += row.filler;
    body.replace(body.size() - 100, 2, "\xFF\xFF");
    // Sent beside the reading: a megabyte is more than the sockets hold.
    std::thread sender([&] { caller.SendRaw("a\xFF\xFA\x18\x00" + body + "\xFF\xF0" + "b"); });
    EXPECT_EQ(ReadLine(*line, 2), "ab");
    sender.join();
  }
}

// Resident memory of this process, in kB.
long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

TEST(TelnetLine, AClientWhoAsksOverAndOverButNeverReadsCannotExhaustMemory) {
  // Each command wants a reply, and the replies cannot leave: 64 MB of
  // them would have to be kept. The line stops reading the client instead.
  const char* const floods[] = {"\xFF\xFD\xC8", "\xFF\xFD\x01\xFF\xFE\x01"};  // DO 200; DO, DONT ECHO
  for (const std::string command : floods) {
    SCOPED_TRACE(::testing::PrintToString(command));
    int fd = -1;
    auto line = AnswerSmallWindowCall("telnet:127.0.0.1:0", fd);
    ASSERT_TRUE(line);
    std::string chunk;
    while (chunk.size() < 60'000) chunk += command;
    const std::size_t total = 64u << 20;
    std::atomic<bool> done{false};
    std::atomic<std::size_t> sent{0};
    std::thread flooder([&] {
      // Until it is all sent, 4 s have passed, or the door has taken
      // nothing for 2 s.
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
      auto lastProgress = std::chrono::steady_clock::now();
      while (sent < total && lastProgress < end &&
             std::chrono::steady_clock::now() - lastProgress < std::chrono::seconds(2)) {
        const std::size_t at = sent % chunk.size();  // a part sent leaves the rest of its command
        const ssize_t n = send(fd, chunk.data() + at, chunk.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
          sent += static_cast<std::size_t>(n);
          lastProgress = std::chrono::steady_clock::now();
        } else {
          pollfd p{fd, POLLOUT, 0};
          poll(&p, 1, 100);
        }
      }
      done = true;
    });
    const long before = ResidentKb();
    long most = before;
    while (!done) {
      EXPECT_EQ(ReadLine(*line, 4096, std::chrono::milliseconds(50)), "");
      most = std::max(most, ResidentKb());
    }
    flooder.join();
    EXPECT_LT(most - before, 16 * 1024) << sent << " bytes sent; " << before << " kB before, " << most << " kB at most";
    close(fd);
  }
}

TEST(TelnetLine, TheCarrierDropsWhenTheClientCloses) {
  LineCaller caller;
  auto line = AnswerCall("telnet:127.0.0.1:0", caller);
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->Inputs().dcd);
  caller.Close();
  EXPECT_TRUE(WaitForCarrierDrop(*line));
}

TEST(TelnetLine, ASecondCallerIsTurnedAwayWhileTheFirstIsOn) {
  LineCaller caller;
  auto line = AnswerCall("telnet:127.0.0.1:0", caller);
  ASSERT_TRUE(line);
  EXPECT_TRUE(ConnectionRefused(PortOf(line->CallerPlace())));
  ASSERT_TRUE(WriteLine(*line, "only you"));
  EXPECT_TRUE(caller.WaitFor("only you"));
}

TEST(TelnetLine, AClientWhoStopsReadingHoldsTheProgramBackAndLosesNothing) {
  int fd = -1;
  auto line = AnswerSmallWindowCall("telnet:127.0.0.1:0", fd);
  ASSERT_TRUE(line);

  // All 0xFF: every byte doubles on the wire, the most the line keeps
  // pending for one chunk.
  const std::string chunk(4096, kIac);
  std::size_t taken = 0;
  while (taken < (64u << 20)) {
    const std::size_t n = line->Write(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size());
    taken += n;
    if (n < chunk.size()) break;
  }
  ASSERT_LT(taken, 64u << 20) << "the line never filled";
  const std::size_t more = 50'000;

  LineCaller client;
  client.Adopt(fd, true);
  std::thread reader([&] { client.WaitFor(std::string(taken + more, kIac), std::chrono::seconds(30)); });
  const bool wrote = WriteLine(*line, std::string(more, kIac));
  reader.join();
  EXPECT_TRUE(wrote);
  EXPECT_EQ(client.Data().size(), taken + more);
  EXPECT_EQ(client.Data().find_first_not_of(kIac), std::string::npos);
}

}  // namespace
