// stdio: the caller on the door's own standard input and output, as a BBS
// host bridges it through pipes, a socket or a pty.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/host/lines/stdio_line.h"
#include "platform/host/signals.h"
#include "tests/host_lines/line_pump.h"
#include "tests/host_lines/pty_pair.h"
#include "tests/support/write_all.h"

namespace {

// Runs StdioLine over real descriptors, a pair of pipes or the slave side of a pseudo-terminal,
// while the test plays the BBS at the far ends. The tests compare the bytes that come through,
// watch dcd for the loss of the caller, and check that flags and terminal modes end up as they
// were. The descriptors stay the test's own: Pipes closes its ends on destruction, and the
// terminal tests close the slave after the line's Close.
struct Pipes {
  int toDoor[2] = {-1, -1};    // the BBS writes [1], the door reads [0]
  int fromDoor[2] = {-1, -1};  // the door writes [1], the BBS reads [0]
  Pipes() {
    if (pipe2(toDoor, O_CLOEXEC) != 0 || pipe2(fromDoor, O_CLOEXEC) != 0) toDoor[0] = -1;
  }
  ~Pipes() {
    for (int fd : {toDoor[0], toDoor[1], fromDoor[0], fromDoor[1]}) {
      if (fd >= 0) close(fd);
    }
  }
  // Takes the array element by reference so the -1 lands there and the destructor skips it; a
  // second close could hit a descriptor that has since reused the number.
  void CloseEnd(int& fd) {
    close(fd);
    fd = -1;
  }
};

TEST(StdioLine, PipesCarryEveryByteValueAndKeepTheirFlags) {
  Pipes pipes;
  ASSERT_GE(pipes.toDoor[0], 0);
  // Status flags such as O_NONBLOCK belong to the open file description, so a change would reach
  // every process sharing that pipe end.
  const int inFlags = fcntl(pipes.toDoor[0], F_GETFL);
  const int outFlags = fcntl(pipes.fromDoor[1], F_GETFL);
  std::string error;
  auto line = StdioLine::Open(pipes.toDoor[0], pipes.fromDoor[1], error);
  ASSERT_TRUE(line) << error;
  ASSERT_TRUE(WriteAll(pipes.toDoor[1], AllBytes()));
  EXPECT_EQ(ReadLine(*line, 256), AllBytes());
  ASSERT_TRUE(WriteLine(*line, AllBytes()));
  EXPECT_EQ(ReadExactly(pipes.fromDoor[0], 256), AllBytes());
  EXPECT_EQ(fcntl(pipes.toDoor[0], F_GETFL), inFlags);
  EXPECT_EQ(fcntl(pipes.fromDoor[1], F_GETFL), outFlags);
}

TEST(StdioLine, TheCarrierDropsAtEndOfInputOrWhenNobodyReads) {
  // Otherwise the write to a pipe without a reader would raise SIGPIPE and end the test process.
  IgnoreBrokenPipes();  // as the door does at start-up
  for (const bool inputEnds : {true, false}) {
    SCOPED_TRACE(inputEnds ? "end of input" : "reader gone");
    Pipes pipes;
    ASSERT_GE(pipes.toDoor[0], 0);
    std::string error;
    auto line = StdioLine::Open(pipes.toDoor[0], pipes.fromDoor[1], error);
    ASSERT_TRUE(line) << error;
    EXPECT_TRUE(line->Inputs().dcd);
    if (inputEnds) {
      ASSERT_TRUE(WriteAll(pipes.toDoor[1], "bye"));
      // End of input comes only after the bytes already in the pipe, so "bye" must still be
      // readable.
      pipes.CloseEnd(pipes.toDoor[1]);
      EXPECT_EQ(ReadLine(*line, 3), "bye");
      EXPECT_TRUE(WaitForCarrierDrop(*line));
    } else {
      pipes.CloseEnd(pipes.fromDoor[0]);
      EXPECT_EQ(line->Write(reinterpret_cast<const std::uint8_t*>("lost"), 4), 4u);
      EXPECT_FALSE(line->Inputs().dcd);
    }
  }
}

TEST(StdioLine, ATerminalIsRawForTheRunAndGivenBackAsItWas) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  // What a BBS host hands the door: the slave as standard input and output,
  // in the modes a fresh terminal has.
  const int slave = open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);

  std::string error;
  auto line = StdioLine::Open(slave, slave, error);
  ASSERT_TRUE(line) << error;
  termios during{};
  ASSERT_EQ(tcgetattr(pty.master, &during), 0);
  // With ICANON input would wait for a line end, and ISIG would turn 0x03 into a signal.
  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(during.c_oflag & OPOST);

  ASSERT_TRUE(WriteAll(pty.master, AllBytes()));
  EXPECT_EQ(ReadLine(*line, 256), AllBytes());
  ASSERT_TRUE(WriteLine(*line, AllBytes()));
  EXPECT_EQ(ReadExactly(pty.master, 256), AllBytes());

  line->Close();
  termios after{};
  // This also shows that Close left the slave descriptor open.
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  close(slave);
}

TEST(StdioLine, ATerminalThatHangsUpDropsTheCarrier) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  const int slave = open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  std::string error;
  auto line = StdioLine::Open(slave, slave, error);
  ASSERT_TRUE(line) << error;
  pty.CloseMaster();
  EXPECT_TRUE(WaitForCarrierDrop(*line));
  line->Close();
  close(slave);
}

}  // namespace
