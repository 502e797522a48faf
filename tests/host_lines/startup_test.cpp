// The lines brought up by the platform's start-up, in a child process as a
// BBS starts the door: the wait for a caller and its cancelling, a UART
// answering at COM1's ports for the caller, and stdio keeping the sysop's
// screen from the caller.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/io.h"
#include "platform/startup.h"
#include "tests/host_lines/pty_pair.h"
#include "tests/host_lines/socket_call.h"
#include "tests/support/child_process.h"
#include "tests/support/door_on_socket.h"
#include "tests/support/line_caller.h"
#include "tests/support/listening_port.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_run.h"
#include "tests/support/vt_screen.h"

namespace {

// Base I/O addresses; register accesses below add an offset from `uart` to one of them, so COM1's
// line status is at 0x3F8 + 5 = 0x3FD. COM1 carries the line under test, while COM2 is left
// without one to show what an absent port reads as.
constexpr std::uint16_t kCom1 = 0x3F8;
constexpr std::uint16_t kCom2 = 0x2F8;

// UART registers and bits, as a driver sees them.
namespace uart {
constexpr std::uint16_t Data = 0, IntId = 2, LineControl = 3, ModemControl = 4, LineStatus = 5, ModemStatus = 6,
                        Scratch = 7;
// 0x03 is eight data bits, no parity, one stop bit; 0x0B is DTR (1) + RTS (2) + OUT2 (8).
constexpr std::uint8_t EightN1 = 0x03, DtrRtsOut2 = 0x0B;
constexpr std::uint8_t DataReady = 0x01, ThrEmpty = 0x20;
constexpr std::uint8_t Dcd = 0x80;
constexpr std::uint8_t NonePending = 0x01;
}  // namespace uart

// The port waited on by polling, as a driver with its interrupt off does.
bool WaitForStatus(std::uint16_t base, std::uint8_t bit) {
  // The limit lets a stuck child end with an exit status that names the failed step instead of
  // hanging the test; a steady clock keeps changes of the system time out of it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(IoIn(base + uart::LineStatus) & bit)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::yield();
  }
  return true;
}

// Waits for the transmitter to be empty before each byte, so that none is written over its
// predecessor. On false, the bytes before the one that timed out have already been written.
bool Send(std::uint16_t base, std::string_view bytes) {
  for (char c : bytes) {
    if (!WaitForStatus(base, uart::ThrEmpty)) return false;
    // A plain char may be signed; the cast makes '\xFF' the register value 255.
    IoOut(base + uart::Data, static_cast<std::uint8_t>(c));
  }
  return true;
}

// The byte as 0 to 255, or -1 when none came in time; the wider type keeps a received 0xFF apart
// from the failure.
int Receive(std::uint16_t base) {
  if (!WaitForStatus(base, uart::DataReady)) return -1;
  return IoIn(base + uart::Data);
}

// Must come before Send and Receive: 0x03 also leaves the top bit of the line control register
// clear, and with that bit set offset 0 would be the baud rate divisor instead of the data
// register.
void SetUpPort(std::uint16_t base) {
  IoOut(base + uart::LineControl, uart::EightN1);
  IoOut(base + uart::ModemControl, uart::DtrRtsOut2);
}

// What the child runs as its main: the platform up from the environment,
// then `work`; its failures are exit statuses 10 and up.
int AsDoor(const std::function<int()>& work) {
  // Writable arrays, because argv takes char* and not string literals. The count of 2 passed below
  // leaves out the closing null, as for a real main.
  static char name[] = "door";
  static char node[] = "1";
  static char* argv[] = {name, node, nullptr};
  PlatformStartup(2, argv);
  // The status is held until the platform is down again, so the shutdown runs for a failed `work`
  // too.
  const int status = work();
  PlatformShutdown();
  return status;
}

// A sample BBS in `dir` whose node 1 takes a remote call on COM`port`, or
// a local one; returns the drop file as written.
std::string MakeBbs(const ScratchDir& dir, const std::string& call, int port = 1) {
  const ShellResult made = Bbsgen(dir.Root().string(), "--users 5 " + call + " --port " + std::to_string(port));
  EXPECT_EQ(made.status, 0) << made.output;
  return dir.Read("KVDOOR.1");
}

// The number after the marker, -1 without the marker. The digits must be complete:
// "...127.0.0.1:40123\n" gives 40123, but a text cut after "401" would give 401.
int PortOfWaiting(const std::string& text) {
  const std::string marker = "Waiting for a caller on 127.0.0.1:";
  const std::size_t at = text.find(marker);
  if (at == std::string::npos) return -1;
  return std::atoi(text.c_str() + at + marker.size());
}

TEST(Startup, AUartAnswersAtCom1ForATelnetCaller) {
  Child door = Child::Run({{"DOOR_COM1", "telnet:127.0.0.1:0"}}, {}, [] {
    return AsDoor([] {
      // A port with no line has no UART: its registers float.
      if (IoIn(kCom2 + uart::Scratch) != 0xFF || IoIn(kCom2 + uart::IntId) != 0xFF) return 10;
      IoOut(kCom1 + uart::Scratch, 0x5A);
      if (IoIn(kCom1 + uart::Scratch) != 0x5A) return 11;
      if ((IoIn(kCom1 + uart::IntId) & 0x0F) != uart::NonePending) return 12;
      // The line answers when DTR goes up, as a modem does: no carrier and
      // no wait before.
      if (IoIn(kCom1 + uart::ModemStatus) & uart::Dcd) return 17;
      const char before[] = "DTR goes up\n";
      if (write(STDERR_FILENO, before, sizeof before - 1) < 0) return 18;
      SetUpPort(kCom1);
      if (!(IoIn(kCom1 + uart::ModemStatus) & uart::Dcd)) return 13;
      if (!Send(kCom1, "hello \xFF")) return 14;
      if (Receive(kCom1) != 'x') return 15;
      if (!Send(kCom1, "bye")) return 16;
      return 0;
    });
  });
  ASSERT_TRUE(door.WaitForError("Waiting for a caller on 127.0.0.1:")) << door.ErrorText();
  ASSERT_TRUE(door.WaitForError("\n"));
  EXPECT_EQ(door.ErrorText().find("DTR goes up\nWaiting for a caller on 127.0.0.1:"), 0u) << door.ErrorText();
  const int port = PortOfWaiting(door.ErrorText());
  // The message also says how to call.
  EXPECT_NE(door.ErrorText().find(":" + std::to_string(port) + " (telnet 127.0.0.1 " + std::to_string(port) + ")\n"),
            std::string::npos)
      << door.ErrorText();
  LineCaller caller;
  ASSERT_TRUE(caller.Connect("127.0.0.1", port, true));
  EXPECT_TRUE(caller.WaitFor("hello \xFF"));
  ASSERT_TRUE(caller.Send("x"));
  EXPECT_TRUE(caller.WaitFor("bye"));
  EXPECT_TRUE(caller.WaitForClose());
  EXPECT_EQ(door.Wait(), 0) << door.ErrorText();
}

// One way of ending the wait. 0 is free to mean the keyboard, since no signal has that number.
struct GivingUp {
  const char* name;
  int signal;  // 0: Ctrl-C at the sysop's keyboard
};

TEST(Startup, TheSysopCanGiveUpWaitingForTheCaller) {
  for (const GivingUp how : {GivingUp{"SIGTERM", SIGTERM}, GivingUp{"SIGINT", SIGINT}, GivingUp{"SIGHUP", SIGHUP},
                             GivingUp{"Ctrl-C", 0}}) {
    SCOPED_TRACE(how.name);
    ScratchDir bbs;
    const std::string drop = MakeBbs(bbs, "--remote");
    PtyPair sysop;
    ASSERT_TRUE(sysop.Ok());
    const int terminal = open(sysop.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(terminal, &before), 0);
    Child door = Child::Exec({{"DOOR_COM1", "telnet:127.0.0.1:0"}, {"TERM", "xterm"}, {"SYSTEM", bbs.Path("")}},
                             {terminal, terminal, terminal}, USERLIST_BINARY, {"1"});
    close(terminal);
    // The sysop's screen as the terminal keeps it (a frame drawn while the
    // message was being written is mended by the next one) shows where the
    // door listens.
    std::string screen;
    VtScreen shown(80, 24);
    int port = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string more = ReadFor(sysop.master, std::chrono::milliseconds(100));
      screen += more;
      shown.Feed(more);
      if (port <= 0) port = ListeningTcpPort(door.Pid());
      if (port > 0 && PortOfWaiting(shown.Text()) == port) break;
    }
    ASSERT_GT(port, 0) << shown.Text() << "\n--- raw:\n" << screen;
    ASSERT_EQ(PortOfWaiting(shown.Text()), port) << shown.Text() << "\n--- raw:\n" << screen;
    if (how.signal != 0) {
      kill(door.Pid(), how.signal);
    } else {
      ASSERT_EQ(write(sysop.master, "\x03", 1), 1);
    }
    // Its terminal output is read meanwhile, so it never blocks on it.
    std::thread drain([&] { screen += ReadFor(sysop.master, std::chrono::seconds(3)); });
    const int status = door.Wait();
    drain.join();
    EXPECT_EQ(status, 1);
    termios after{};
    ASSERT_EQ(tcgetattr(sysop.master, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    // Nothing is left listening, and the BBS's drop file is as it was.
    EXPECT_TRUE(ConnectionRefused(port));
    EXPECT_EQ(bbs.Read("KVDOOR.1"), drop);
  }
}

TEST(Startup, GivingUpOnAPtyCallerRemovesTheLink) {
  ScratchDir dir;
  MakeBbs(dir, "--remote");
  const std::string path = dir.Path("node1");
  Child door = Child::Exec({{"DOOR_COM1", "pty:" + path}, {"SYSTEM", dir.Path("")}}, {}, USERLIST_BINARY, {"1"});
  ASSERT_TRUE(door.WaitForError("Waiting for a caller on " + path)) << door.ErrorText();
  EXPECT_TRUE(dir.Exists("node1"));
  kill(door.Pid(), SIGTERM);
  EXPECT_EQ(door.Wait(), 1);
  EXPECT_FALSE(dir.Exists("node1"));
}

TEST(Startup, AValueThatCannotBeUsedEndsTheRunBeforeTheDoorStarts) {
  ScratchDir dir;
  ASSERT_TRUE(dir.Write("in the way", ""));
  const struct {
    std::map<std::string, std::string> environment;
    std::string message;
  } rows[] = {
      {{{"DOOR_COM1", "telnet:x"}}, "DOOR_COM1=telnet:x: bad port number"},
      {{{"DOOR_COM2", "modem"}}, "DOOR_COM2=modem: unknown kind of line (a tty path, pty:, telnet:, tcp:, fd: or stdio)"},
      {{{"DOOR_COM1", "/dev/ttyNONE"}}, "DOOR_COM1=/dev/ttyNONE: cannot open: No such file or directory"},
      {{{"DOOR_COM1", "fd:9"}}, "DOOR_COM1=fd:9: descriptor 9 is not open"},
      {{{"DOOR_COM1", "pty:" + dir.Path("in the way")}},
       "DOOR_COM1=pty:" + dir.Path("in the way") + ": " + dir.Path("in the way") +
           " exists (remove it if no other door is using it)"},
      {{{"DOOR_COM1", "stdio"}, {"DOOR_SYSOP_TTY", "/dev/null"}}, "DOOR_SYSOP_TTY=/dev/null: not a terminal"},
      {{{"DOOR_COM1", "tcp:127.0.0.1:0,base=0x20"}},
       "DOOR_COM1=tcp:127.0.0.1:0,base=0x20: the I/O ports 20h-27h are taken"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    Child door = Child::Exec(row.environment, {}, USERLIST_BINARY, {"1"});
    EXPECT_EQ(door.Wait(), 1);
    EXPECT_NE(door.ErrorText().find(row.message + "\n"), std::string::npos) << door.ErrorText();
  }
  EXPECT_EQ(dir.Read("in the way"), "");
}

// The door loads libtelnet only for a telnet line. Where it cannot be
// loaded (here the loader finds a damaged copy first) a telnet line ends the
// run as a bad value does, saying so; a tcp line does not need it.
TEST(Startup, ATelnetLineWithoutALoadableLibtelnetEndsTheRunBeforeTheDoorStarts) {
  ScratchDir dir;
  ASSERT_TRUE(dir.Write("lib/libtelnet.so.2", ""));
  const std::string library = dir.Path("lib");
  Child telnet = Child::Exec({{"DOOR_COM1", "telnet:127.0.0.1:0"}, {"LD_LIBRARY_PATH", library}}, {},
                             USERLIST_BINARY, {"1"});
  EXPECT_EQ(telnet.Wait(), 1);
  EXPECT_EQ(telnet.ErrorText(), "DOOR_COM1=telnet:127.0.0.1:0: cannot load libtelnet (" + library +
                                    "/libtelnet.so.2: file too short)\n");
  // No SYSTEM: the door itself refuses to go on, once the lines are up.
  Child tcp = Child::Exec({{"DOOR_COM1", "tcp:127.0.0.1:0"}, {"LD_LIBRARY_PATH", library}}, {}, USERLIST_BINARY,
                          {"1"});
  EXPECT_EQ(tcp.Wait(), 0);
  EXPECT_NE(tcp.ErrorText().find("SYSTEM"), std::string::npos) << tcp.ErrorText();
}

TEST(Startup, AStreamTheDoorWasStartedWithoutIsNotOpen) {
  // The door's own descriptors must not take the closed stream's number.
  const struct {
    ChildStreams streams;
    std::string line, message;
  } rows[] = {
      {{ChildStreams::kClosed, -1, -1}, "stdio", "DOOR_COM1=stdio: standard input: not open"},
      {{-1, ChildStreams::kClosed, -1}, "stdio", "DOOR_COM1=stdio: standard output: not open"},
      {{ChildStreams::kClosed, -1, -1}, "fd:0", "DOOR_COM1=fd:0: descriptor 0 is not open"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    Child door = Child::Exec({{"DOOR_COM1", row.line}}, row.streams, USERLIST_BINARY, {"1"});
    EXPECT_EQ(door.Wait(), 1);
    EXPECT_NE(door.ErrorText().find(row.message + "\n"), std::string::npos) << door.ErrorText();
  }
}

TEST(Startup, AHandlerOnAnotherIrqThanTheLinesIsNamed) {
  // The node configuration puts COM1 on IRQ 4, as a PC does.
  const struct {
    std::string line;
    bool named;
  } rows[] = {{"tcp:127.0.0.1:0,irq=5", true}, {"tcp:127.0.0.1:0", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    ScratchDir bbs;
    MakeBbs(bbs, "--remote");
    Child door = Child::Exec({{"DOOR_COM1", row.line}, {"SYSTEM", bbs.Path("")}}, {}, USERLIST_BINARY, {"1"});
    // By the time the line waits, the handler is in.
    ASSERT_TRUE(door.WaitForError("Waiting for a caller")) << door.ErrorText();
    const std::string note =
        "userlist: the door's serial handler is on IRQ 4, but DOOR_COM1 is on IRQ 5: the node configuration and "
        "irq= disagree, and the call will not be heard\n";
    EXPECT_EQ(door.ErrorText().find(note) != std::string::npos, row.named) << door.ErrorText();
    kill(door.Pid(), SIGTERM);
    door.Wait();
  }
}

// The waiting message says how to call; an IPv6 place's brackets are the
// place's, not the telnet command's.
TEST(Startup, TheWaitingMessageSpellsAnIpv6TelnetCommand) {
  const int probe = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 loopback{};
  loopback.sin6_family = AF_INET6;
  loopback.sin6_addr = in6addr_loopback;
  const bool ipv6 = probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback) == 0;
  if (probe >= 0) close(probe);
  if (!ipv6) GTEST_SKIP() << "no IPv6 loopback here";
  ScratchDir bbs;
  MakeBbs(bbs, "--remote");
  Child door = Child::Exec({{"DOOR_COM1", "telnet:[::1]:0"}, {"SYSTEM", bbs.Path("")}}, {}, USERLIST_BINARY, {"1"});
  const std::string marker = "Waiting for a caller on [::1]:";
  ASSERT_TRUE(door.WaitForError(marker)) << door.ErrorText();
  ASSERT_TRUE(door.WaitForError(")\n")) << door.ErrorText();
  const std::string text = door.ErrorText();
  const std::string port = std::to_string(std::atoi(text.c_str() + text.find(marker) + marker.size()));
  EXPECT_NE(text.find(marker + port + " (telnet ::1 " + port + ")\n"), std::string::npos) << text;
  kill(door.Pid(), SIGTERM);
  door.Wait();
}

TEST(Startup, ATtyLinesCarrierIsItsModemsDcd) {
  // The tty is a pty with a modem's lines put in: DSR and CTS are up in
  // both rows, DCD only in the first. Without a carrier the door ends the
  // call by itself as soon as it looks, with carrier lost in the drop file.
  const struct {
    int bits;
    bool carrier;
  } rows[] = {{TIOCM_CAR | TIOCM_DSR | TIOCM_CTS, true}, {TIOCM_DSR | TIOCM_CTS, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.carrier ? "carrier" : "no carrier");
    ScratchDir bbs;
    MakeBbs(bbs, "--remote");
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    Child door = Child::Exec({{"DOOR_COM1", pty.slavePath},
                              {"SYSTEM", bbs.Path("")},
                              {"LD_PRELOAD", MODEM_LINES_LIBRARY},
                              // Under ASan the preloaded library comes first.
                              {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                              {"MODEM_LINES_BITS", std::to_string(row.bits)}},
                             {}, USERLIST_BINARY, {"1"});
    std::string seen;
    EXPECT_TRUE(ReadUntil(pty.master, "Enter user-string", seen)) << seen;
    // Its output is read meanwhile, so that it never waits on the pty.
    std::thread drain([&] { ReadFor(pty.master, std::chrono::seconds(3)); });
    const int status = door.Wait(std::chrono::seconds(3));
    drain.join();
    if (row.carrier) {
      EXPECT_EQ(status, -1) << "the call goes on at the prompt";
    } else {
      EXPECT_EQ(status, 0) << door.ErrorText();
      const std::string drop = bbs.Read("KVDOOR.1");
      constexpr std::size_t kCarrierLost = 740;  // the drop file's flag
      ASSERT_GT(drop.size(), kCarrierLost);
      EXPECT_EQ(drop[kCarrierLost], 1);
    }
  }
}

// A line answers when the door raises DTR on its port: a local call leaves
// it alone and says so, and a port the node does not use never waits.
TEST(Startup, ALocalCallNeverWaitsForTheLinesCaller) {
  ScratchDir bbs;
  const std::string drop = MakeBbs(bbs, "--local");
  PtyPair sysop;
  ASSERT_TRUE(sysop.Ok());
  Child door = Child::Exec({{"DOOR_COM1", "telnet:127.0.0.1:0"},
                            {"DOOR_SYSOP_TTY", sysop.slavePath},
                            {"TERM", "xterm"},
                            {"SYSTEM", bbs.Path("")}},
                           // The list file is written in the current directory.
                           {}, "/bin/sh", {"-c", "cd " + ShellQuote(bbs.Path("")) + " && exec " USERLIST_BINARY " 1"});
  std::string screen;
  ASSERT_TRUE(ReadUntil(sysop.master, "(Enter)=ALL", screen)) << screen << door.ErrorText();
  ASSERT_EQ(write(sysop.master, "\r", 1), 1);
  std::thread drain([&] { screen += ReadFor(sysop.master, std::chrono::seconds(3)); });
  EXPECT_EQ(door.Wait(), 0);
  drain.join();
  EXPECT_EQ(door.ErrorText(), "local call: DOOR_COM1 not used\n");
  EXPECT_EQ(bbs.Read("KVDOOR.1"), drop);
}

// Standard error on the sysop's terminal (DOOR_SYSOP_TTY) gets the note
// once, after the last screen, whether or not the line is the standard
// streams, which here are the caller's socket.
TEST(Startup, ANoteReachesTheSysopsTerminalOnceWhenStandardErrorIsIt) {
  constexpr const char* kNote = "local call: DOOR_COM1 not used";
  for (const char* line : {"telnet:127.0.0.1:0", "stdio"}) {
    SCOPED_TRACE(line);
    ScratchDir bbs;
    const std::string drop = MakeBbs(bbs, "--local");
    PtyPair sysop;
    ASSERT_TRUE(sysop.Ok());
    const int sysopTty = open(sysop.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(sysopTty, 0);
    LineCaller caller;
    Child door = DoorOnSocket(
        bbs, {{"DOOR_COM1", line}, {"DOOR_SYSOP_TTY", sysop.slavePath}, {"TERM", "xterm"}, {"SYSTEM", bbs.Path("")}},
        caller, {"1"}, sysopTty);
    close(sysopTty);
    std::string screen;
    ASSERT_TRUE(ReadUntil(sysop.master, "(Enter)=ALL", screen)) << screen;
    ASSERT_EQ(write(sysop.master, "\r", 1), 1);
    // Everything until the door's end closes the terminal's last holder.
    std::thread drain([&] { ReadUntil(sysop.master, "\x01 not sent", screen, std::chrono::seconds(30)); });
    EXPECT_EQ(door.Wait(), 0);
    drain.join();
    const std::size_t note = screen.find(kNote);
    ASSERT_NE(note, std::string::npos) << screen;
    EXPECT_EQ(screen.find(kNote, note + 1), std::string::npos) << screen;
    EXPECT_EQ(caller.Data(), "");
    EXPECT_EQ(bbs.Read("KVDOOR.1"), drop);
  }
}

TEST(Startup, ALocalCallWithNoTerminalIsRefused) {
  ScratchDir bbs;
  const std::string drop = MakeBbs(bbs, "--local --capture");
  ASSERT_FALSE(::testing::Test::HasFailure());
  Child door = Child::Exec({{"SYSTEM", bbs.Path("")}}, {}, USERLIST_BINARY, {"1"});
  EXPECT_EQ(door.Wait(), 1);
  EXPECT_EQ(door.ErrorText(),
            "userlist: a local call needs the sysop at a terminal: run it on one, or set DOOR_SYSOP_TTY\n");
  // Nothing of the BBS touched: no capture file, the drop file as it was.
  EXPECT_FALSE(bbs.Exists("KVCAP1.CAP"));
  EXPECT_EQ(bbs.Read("KVDOOR.1"), drop);
}

// Stops the terminal's output, as a sysop's Ctrl-S does: it then takes no
// output at all. True when it polls so.
bool StopTerminalOutput(const std::string& slavePath) {
  const int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return false;
  pollfd out{slave, POLLOUT, 0};
  const bool stopped = tcflow(slave, TCOOFF) == 0 && poll(&out, 1, 0) == 0;
  close(slave);
  return stopped;
}

// The type is named whether curses is set up at once or, on a terminal
// whose output is stopped, only looked up.
TEST(Startup, ATerminalCursesDoesNotKnowIsNamed) {
  ScratchDir bbs;
  MakeBbs(bbs, "--local");
  const struct {
    std::string term;
    bool stalled;
    std::string why;
  } rows[] = {
      {"no-such-terminal", false, "TERM=no-such-terminal: unknown terminal type"},
      {"no-such-terminal", true, "TERM=no-such-terminal: unknown terminal type"},
      {"", false, "TERM is not set"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why + (row.stalled ? ", output stopped" : ""));
    PtyPair sysop;
    ASSERT_TRUE(sysop.Ok());
    if (row.stalled) {
      ASSERT_TRUE(StopTerminalOutput(sysop.slavePath));
    }
    std::map<std::string, std::string> environment{{"DOOR_SYSOP_TTY", sysop.slavePath}, {"SYSTEM", bbs.Path("")}};
    environment["TERM"] = row.term;
    Child door = Child::Exec(environment, {}, USERLIST_BINARY, {"1"});
    EXPECT_EQ(door.Wait(), 1);
    EXPECT_EQ(door.ErrorText(), row.why +
                                    ": the sysop's screen is not shown (set TERM, e.g. TERM=xterm)\n"
                                    "userlist: a local call needs the sysop at a terminal: run it on one, or set "
                                    "DOOR_SYSOP_TTY\n");
  }
}

TEST(Startup, ACommandLineThatCannotBeUsedEndsTheRunWithStatusOne) {
  ScratchDir dir;
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } rows[] = {
      {{"--colour", "1"}, "userlist: unknown option --colour\n"},
      {{"--dropfile"}, "userlist: --dropfile needs a value\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    Child door = Child::Exec({{"SYSTEM", dir.Path("")}}, {}, USERLIST_BINARY, row.arguments);
    EXPECT_EQ(door.Wait(), 1);
    EXPECT_EQ(door.ErrorText(), row.message + "usage: userlist [--dropfile PATH] [--users KIND:PATH] <node> [1]\n");
  }
}

TEST(Startup, OnStdioNothingOfTheSysopsScreenReachesTheCaller) {
  for (const bool sysopTty : {false, true}) {
    SCOPED_TRACE(sysopTty ? "sysop on DOOR_SYSOP_TTY" : "sysop screen in memory");
    PtyPair caller;
    PtyPair sysop;
    ASSERT_TRUE(caller.Ok() && sysop.Ok());
    const int line = open(caller.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(line, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(line, &before), 0);
    std::map<std::string, std::string> environment{{"DOOR_COM1", "stdio"}, {"TERM", "xterm"}};
    if (sysopTty) environment["DOOR_SYSOP_TTY"] = sysop.slavePath;
    // Input and output are the caller's pty, but standard error is not, so error messages cannot
    // be mistaken for bytes sent to the caller.
    Child door = Child::Run(environment, {line, line, -1}, [] {
      return AsDoor([] {
        // Written ahead of the caller's text, so a leak would show up in what the caller's side
        // reads.
        ConsoleWriteLine("for the sysop only");
        SetUpPort(kCom1);
        if (!Send(kCom1, "for the caller")) return 10;
        if (Receive(kCom1) != 'q') return 11;
        return 0;
      });
    });
    close(line);
    std::string seen;
    EXPECT_TRUE(ReadUntil(caller.master, "for the caller", seen)) << seen;
    ASSERT_EQ(write(caller.master, "q", 1), 1);
    if (sysopTty) {
      std::string sysopScreen;
      EXPECT_TRUE(ReadUntil(sysop.master, "for the sysop only", sysopScreen)) << sysopScreen;
    }
    EXPECT_EQ(door.Wait(), 0) << door.ErrorText();
    // Picks up what the shutdown might still write, such as sequences that restore a screen.
    seen += ReadFor(caller.master, std::chrono::milliseconds(200));
    // Compared whole, not searched: one stray byte before or after the text fails.
    EXPECT_EQ(seen, "for the caller");
    termios after{};
    ASSERT_EQ(tcgetattr(caller.master, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
  }
}

}  // namespace
