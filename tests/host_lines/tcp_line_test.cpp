// tcp:HOST:PORT against a caller on the loopback interface: raw bytes,
// carrier, back-pressure, one caller at a time, a clean end.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "tests/host_lines/line_pump.h"
#include "platform/host/lines/line_spec.h"
#include "platform/host/lines/nonblocking_io.h"
#include "platform/host/lines/open_line.h"
#include "tests/host_lines/socket_call.h"

namespace {

TEST(TcpLine, EveryByteValueGoesBothWaysAsItIs) {
  LineCaller caller;
  auto line = AnswerCall("tcp:127.0.0.1:0", caller);
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->Inputs().dcd);

  ASSERT_TRUE(WriteLine(*line, AllBytes()));
  ASSERT_TRUE(caller.WaitFor(AllBytes()));
  EXPECT_EQ(caller.Raw(), AllBytes());  // 0xFF once: no telnet here

  ASSERT_TRUE(caller.SendRaw(AllBytes()));
  EXPECT_EQ(ReadLine(*line, 256), AllBytes());
}

TEST(TcpLine, TheCarrierDropsWhenTheCallerClosesOrResets) {
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "close");
    LineCaller caller;
    auto line = AnswerCall("tcp:127.0.0.1:0", caller);
    ASSERT_TRUE(line);
    ASSERT_TRUE(caller.SendRaw("last words"));
    if (reset) {
      const linger abort{1, 0};
      setsockopt(caller.Fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    caller.Close();
    if (!reset) {
      EXPECT_EQ(ReadLine(*line, 10), "last words");
    }
    EXPECT_TRUE(WaitForCarrierDrop(*line));
    EXPECT_FALSE(line->Inputs().dsr);
    // A hung-up line takes what the program still sends and drops it.
    EXPECT_EQ(line->Write(reinterpret_cast<const std::uint8_t*>("lost"), 4), 4u);
  }
}

TEST(TcpLine, APortProbeIsNotTakenForTheCaller) {
  // A probe connects and is gone (closed or reset, nothing sent) before
  // the wait takes it; the wait goes on, and the caller after it is on.
  for (const std::string value : {"tcp:127.0.0.1:0", "telnet:127.0.0.1:0"}) {
    for (const bool reset : {false, true}) {
      SCOPED_TRACE(value + (reset ? " reset" : " closed"));
      std::string error;
      auto line = OpenLine(ParseLineSpec(value, 0).setting, error);
      ASSERT_TRUE(line) << error;
      const int port = PortOf(line->CallerPlace());
      const int probe = ConnectSmallWindow(port);
      ASSERT_GE(probe, 0);
      if (reset) {
        const linger abort{1, 0};
        setsockopt(probe, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      }
      close(probe);
      auto answered = std::async(std::launch::async, [&] { return line->WaitForCaller(PatientWait(), error); });
      // Taking the probe would answer at once.
      EXPECT_EQ(answered.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
      LineCaller caller;
      ASSERT_TRUE(caller.Connect("127.0.0.1", port, value.rfind("telnet", 0) == 0));
      while (answered.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        caller.Pump(std::chrono::milliseconds(10));
      }
      ASSERT_EQ(answered.get(), WaitResult::Answered) << error;
      ASSERT_TRUE(caller.Send("hello"));
      EXPECT_EQ(ReadLine(*line, 5), "hello");
      EXPECT_TRUE(line->Inputs().dcd);
    }
  }
}

TEST(TcpLine, LoweringDtrDoesNotHangUp) {
  LineCaller caller;
  auto line = AnswerCall("tcp:127.0.0.1:0", caller);
  ASSERT_TRUE(line);
  line->SetOutputs(false, false);
  EXPECT_TRUE(line->Inputs().dcd);
  ASSERT_TRUE(WriteLine(*line, "still here"));
  EXPECT_TRUE(caller.WaitFor("still here"));
  EXPECT_FALSE(caller.Closed());
}

TEST(TcpLine, ASecondCallerIsTurnedAwayWhileTheFirstIsOn) {
  LineCaller caller;
  auto line = AnswerCall("tcp:127.0.0.1:0", caller);
  ASSERT_TRUE(line);
  EXPECT_TRUE(ConnectionRefused(PortOf(line->CallerPlace())));
  ASSERT_TRUE(WriteLine(*line, "only you"));
  EXPECT_TRUE(caller.WaitFor("only you"));
}

TEST(TcpLine, ACallerWhoStopsReadingHoldsTheProgramBackAndLosesNothing) {
  // Our own small-window socket instead of LineCaller's, so the line fills
  // after a few hundred kilobytes rather than many megabytes.
  int fd = -1;
  auto line = AnswerSmallWindowCall("tcp:127.0.0.1:0", fd);
  ASSERT_TRUE(line);

  constexpr std::size_t kLimit = 64 << 20;
  const std::size_t taken = FillLine(*line, kLimit);
  ASSERT_LT(taken, kLimit) << "the line never filled";
  const std::size_t total = taken + 100'000;

  std::string received;
  std::thread reader([&] {
    char buffer[65536];
    while (received.size() < total) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
    }
  });
  const bool wrote = WriteLine(*line, Pattern(taken, total - taken));
  reader.join();
  close(fd);
  EXPECT_TRUE(wrote);
  EXPECT_EQ(received.size(), total);
  EXPECT_TRUE(received == Pattern(0, total)) << "bytes lost, doubled or out of order";
}

TEST(TcpLine, TheEndHangsUpCleanlyAfterEverythingIsOut) {
  // A small window: most of the farewell is still in our send queue when
  // the line closes.
  int fd = -1;
  auto line = AnswerSmallWindowCall("tcp:127.0.0.1:0", fd);
  ASSERT_TRUE(line);
  // Typed ahead and never read: it must not turn the close into a reset
  // that throws away the output on its way.
  ASSERT_EQ(send(fd, std::string(1000, 'k').data(), 1000, 0), 1000);
  const std::string farewell = Pattern(0, 200'000);
  std::size_t queued = 0;
  while (queued < farewell.size()) {
    const std::size_t n =
        line->Write(reinterpret_cast<const std::uint8_t*>(farewell.data()) + queued, farewell.size() - queued);
    if (n == 0) break;
    queued += n;
  }
  ASSERT_GT(queued, 0u);
  std::thread closer([&] { line->Close(); });
  std::string received;
  char buffer[4096];
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      EXPECT_EQ(n, 0) << "the end was a reset: " << ErrnoText(errno);
      break;
    }
    received.append(buffer, static_cast<std::size_t>(n));
  }
  closer.join();
  close(fd);
  EXPECT_EQ(received.size(), queued);
  EXPECT_TRUE(received == farewell.substr(0, queued));
}

TEST(TcpLine, AnAddressThatCannotBeHadIsReported) {
  LineCaller caller;
  auto first = AnswerCall("tcp:127.0.0.1:0", caller);
  ASSERT_TRUE(first);
  // The first line answered its caller and closed its listener: the port
  // is free for another node, so take one that listens.
  std::string error;
  auto listening = OpenLine(ParseLineSpec("tcp:127.0.0.1:0", 0).setting, error);
  ASSERT_TRUE(listening);
  const std::string taken = "tcp:" + listening->CallerPlace();
  const struct {
    std::string value;
    std::string error;
  } cases[] = {
      {taken, "cannot listen: Address already in use"},
      {"tcp:192.0.2.1:0", "cannot listen: Cannot assign requested address"},
      {"tcp:no-such-host.invalid:23", "bad address: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::string why;
    EXPECT_FALSE(OpenLine(ParseLineSpec(c.value, 0).setting, why));
    EXPECT_EQ(why.substr(0, c.error.size()), c.error);
  }
}

}  // namespace
