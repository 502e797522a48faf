// ",utf8" on each kind of line, against a caller at the far end of a real
// socket, pty or tty: box drawing and accented letters arrive as UTF-8, and
// what the caller types in UTF-8 reaches the program as code page 437.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <thread>

#include "platform/host/lines/line_spec.h"
#include "platform/host/lines/open_line.h"
#include "tests/host_lines/line_pump.h"
#include "tests/host_lines/pty_pair.h"
#include "tests/host_lines/socket_call.h"
#include "tests/host_lines/utf8_test_text.h"
#include "tests/support/line_caller.h"
#include "tests/support/scratch_dir.h"

namespace {

struct Call {
  std::unique_ptr<CallerLine> line;
  LineCaller caller;
  PtyPair pty;
  ScratchDir dir;
};

std::unique_ptr<CallerLine> Open(const std::string& value) {
  const LineSpecResult parsed = ParseLineSpec(value, 0);
  EXPECT_TRUE(parsed.ok) << parsed.error;
  std::string error;
  std::unique_ptr<CallerLine> line = OpenLine(parsed.setting, error);
  EXPECT_TRUE(line) << error;
  return line;
}

bool Answer(CallerLine& line) {
  std::string error;
  const WaitResult result = line.WaitForCaller(PatientWait(), error);
  EXPECT_EQ(result, WaitResult::Answered) << error;
  return result == WaitResult::Answered;
}

// A socketpair whose first end the door gets as fd:N.
bool HandOver(Call& call, const std::string& options, bool telnet) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  call.line = Open("fd:" + std::to_string(pair[0]) + options);
  call.caller.Adopt(pair[1], telnet);
  return call.line != nullptr;
}

const struct Kind {
  const char* name;
  bool (*connect)(Call&);
} kKinds[] = {
    {"tcp",
     [](Call& call) {
       call.line = Open("tcp:127.0.0.1:0,utf8");
       return call.line && call.caller.Connect("127.0.0.1", PortOf(call.line->CallerPlace()), false) &&
              Answer(*call.line);
     }},
    {"telnet",
     [](Call& call) {
       call.line = AnswerCall("telnet:127.0.0.1:0,utf8", call.caller);
       return call.line != nullptr;
     }},
    {"pty",
     [](Call& call) {
       const std::string path = call.dir.Path("node1");
       call.line = Open("pty:" + path + ",utf8");
       if (!call.line) return false;
       auto answered = std::async(std::launch::async, [&] { return Answer(*call.line); });
       return call.caller.OpenPath(path) && answered.get();
     }},
    {"tty",
     [](Call& call) {
       if (!call.pty.Ok()) return false;
       call.line = Open(call.pty.slavePath + ",utf8");
       call.caller.Adopt(dup(call.pty.master), false);
       return call.line != nullptr;
     }},
    {"fd", [](Call& call) { return HandOver(call, ",utf8", false); }},
    {"fd with telnet", [](Call& call) { return HandOver(call, ",telnet,utf8", true); }},
};

TEST(Utf8Lines, EveryKindOfLineTranslatesBothWays) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    Call call;
    ASSERT_TRUE(kind.connect(call));
    ASSERT_TRUE(WriteLine(*call.line, "\xC9\xCD\xBB Jos\x82 \xB0\xB1\xB2|"));
    ASSERT_TRUE(call.caller.WaitFor("|")) << ::testing::PrintToString(call.caller.Data());
    EXPECT_NE(call.caller.Data().find("╔═╗ José ░▒▓|"), std::string::npos)
        << ::testing::PrintToString(call.caller.Data());
    ASSERT_TRUE(call.caller.Send("José\r"));
    EXPECT_EQ(ReadLine(*call.line, 5), "Jos\x82\r");
  }
}

TEST(Utf8Lines, AListeningTelnetLineOffersCharsetAndAHandedOverOneDoesNot) {
  for (const bool handedOver : {false, true}) {
    SCOPED_TRACE(handedOver ? "handed over" : "listening");
    Call call;
    ASSERT_TRUE(handedOver ? HandOver(call, ",telnet,utf8", true) : kKinds[1].connect(call));
    // Something the door sends after its offers, so that they are in.
    ASSERT_TRUE(WriteLine(*call.line, "|"));
    ASSERT_TRUE(call.caller.WaitFor("|"));
    const auto& commands = call.caller.Commands();
    const bool offered = std::find(commands.begin(), commands.end(), "WILL 42") != commands.end();
    EXPECT_EQ(offered, !handedOver);
  }
}

// A caller who stops reading fills the line: the program is held back, and
// once the caller reads again it gets the UTF-8 of every byte the line took,
// each once and in order.
TEST(Utf8Lines, ACallerWhoStopsReadingGetsEveryCharacterOnce) {
  std::unique_ptr<CallerLine> line = Open("tcp:127.0.0.1:0,utf8");
  ASSERT_TRUE(line);
  const int fd = ConnectSmallWindow(PortOf(line->CallerPlace()));
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(Answer(*line));

  constexpr std::size_t kLimit = 64 << 20;
  const std::size_t taken = FillLine(*line, kLimit);
  ASSERT_LT(taken, kLimit) << "the line never filled";
  const std::size_t total = taken + 100'000;
  const std::string expected = AsUtf8(Pattern(0, total));

  std::string received;
  std::thread reader([&] {
    char buffer[65536];
    while (received.size() < expected.size()) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
    }
  });
  const bool wrote = WriteLine(*line, Pattern(taken, total - taken));
  line->Close();  // what is left of a character cut at the end goes too
  reader.join();
  close(fd);
  EXPECT_TRUE(wrote);
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected) << "characters lost, doubled, cut or out of order";
}

}  // namespace
