// DOOR_COM<n> values: what each good one asks for, why each bad one cannot
// be used.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/host/lines/line_config.h"
#include "platform/host/lines/line_spec.h"

namespace {

// One accepted value and the setting it must give. The last three fields default to false, so a
// row names them only up to the last one it needs: a del=bs row has to state utf8 first.
struct GoodValue {
  int portIndex;
  const char* value;
  LineKind kind;
  const char* where;  // path, host, or descriptor number
  // Compared for telnet: and tcp: lines only; in other rows the 0 just fills the place.
  std::uint16_t port;
  // True only for fd: lines with the telnet option. A telnet: line leaves it false, because its
  // kind already says so.
  bool telnet;
  std::uint16_t base;
  std::uint8_t irq;
  UartChip chip;
  bool paced;
  bool utf8 = false;
  bool delIsBackspace = false;
  bool negotiate = false;
};

// The chip a port gets when the value has no uart= option.
constexpr UartChip k16550A = UartChip::Ns16550A;

// Values without base= or irq= expect the standard place of their port index, so
// "/dev/ttyUSB0,paced" at index 1 gives 2F8h and IRQ 3. Options may come in any order, an IPv6
// host loses its brackets, and a path may hold a space. The limits are here too: ports 0 and
// 65535, IRQ 2 and 15, and base FFF8h, whose eight ports end exactly at FFFFh.
const GoodValue kGoodValues[] = {
    {0, "/dev/ttyS0", LineKind::Tty, "/dev/ttyS0", 0, false, 0x3F8, 4, k16550A, false},
    {1, "/dev/ttyUSB0,paced", LineKind::Tty, "/dev/ttyUSB0", 0, false, 0x2F8, 3, k16550A, true},
    {2, "pty:/tmp/node 1", LineKind::Pty, "/tmp/node 1", 0, false, 0x3E8, 4, k16550A, false},
    {3, "telnet:127.0.0.1:2323", LineKind::Telnet, "127.0.0.1", 2323, false, 0x2E8, 3, k16550A, false},
    {4, "tcp:localhost:0", LineKind::Tcp, "localhost", 0, false, 0x4220, 3, k16550A, false},
    {5, "telnet:[::1]:23", LineKind::Telnet, "::1", 23, false, 0x4228, 3, k16550A, false},
    {6, "fd:3,telnet", LineKind::Fd, "3", 0, true, 0x5220, 3, k16550A, false},
    {7, "stdio", LineKind::Stdio, "", 0, false, 0x5228, 3, k16550A, false},
    {0, "fd:0", LineKind::Fd, "0", 0, false, 0x3F8, 4, k16550A, false},
    {0, "/dev/ttyS1,base=0x2F8,irq=3", LineKind::Tty, "/dev/ttyS1", 0, false, 0x2F8, 3, k16550A, false},
    {1, "tcp:0.0.0.0:65535,irq=15,paced,base=0xfff8", LineKind::Tcp, "0.0.0.0", 65535, false, 0xFFF8, 15, k16550A, true},
    {0, "stdio,uart=8250b", LineKind::Stdio, "", 0, false, 0x3F8, 4, UartChip::Ins8250B, false},
    {0, "stdio,uart=16450", LineKind::Stdio, "", 0, false, 0x3F8, 4, UartChip::Ns16450, false},
    {0, "stdio,uart=16550", LineKind::Stdio, "", 0, false, 0x3F8, 4, UartChip::Ns16550, false},
    {0, "stdio,uart=16550a,irq=2", LineKind::Stdio, "", 0, false, 0x3F8, 2, k16550A, false},
    {0, "telnet:127.0.0.1:2323,utf8", LineKind::Telnet, "127.0.0.1", 2323, false, 0x3F8, 4, k16550A, false, true},
    {0, "stdio,utf8", LineKind::Stdio, "", 0, false, 0x3F8, 4, k16550A, false, true},
    {2, "fd:3,utf8,telnet", LineKind::Fd, "3", 0, true, 0x3E8, 4, k16550A, false, true},
    {1, "/dev/ttyS0,paced,utf8", LineKind::Tty, "/dev/ttyS0", 0, false, 0x2F8, 3, k16550A, true, true},
    {0, "pty:/tmp/node1,utf8", LineKind::Pty, "/tmp/node1", 0, false, 0x3F8, 4, k16550A, false, true},
    {0, "tcp:127.0.0.1:0,utf8", LineKind::Tcp, "127.0.0.1", 0, false, 0x3F8, 4, k16550A, false, true},
    {0, "tcp:127.0.0.1:0,del=bs", LineKind::Tcp, "127.0.0.1", 0, false, 0x3F8, 4, k16550A, false, false, true},
    {0, "pty:/tmp/n,del=bs,utf8", LineKind::Pty, "/tmp/n", 0, false, 0x3F8, 4, k16550A, false, true, true},
    {0, "fd:0,telnet,negotiate", LineKind::Fd, "0", 0, true, 0x3F8, 4, k16550A, false, false, false, true},
    {0, "fd:5,negotiate,utf8,telnet", LineKind::Fd, "5", 0, true, 0x3F8, 4, k16550A, false, true, false, true},
};

TEST(LineSpec, GoodValuesSayWhatTheyAskFor) {
  for (const GoodValue& good : kGoodValues) {
    SCOPED_TRACE(good.value);
    const LineSpecResult result = ParseLineSpec(good.value, good.portIndex);
    ASSERT_TRUE(result.ok) << result.error;
    const LineSpec& setting = result.setting;
    EXPECT_EQ(setting.kind, good.kind);
    // Only the field that belongs to the kind is compared, so the test makes no claim about what
    // the parser leaves in the others. Stdio has no such field.
    switch (setting.kind) {
      case LineKind::Tty:
      case LineKind::Pty:
        EXPECT_EQ(setting.path, good.where);
        break;
      case LineKind::Telnet:
      case LineKind::Tcp:
        EXPECT_EQ(setting.host, good.where);
        EXPECT_EQ(setting.port, good.port);
        break;
      case LineKind::Fd:
        // The table keeps one text column for all kinds, so the number is turned into text to
        // match it.
        EXPECT_EQ(std::to_string(setting.fd), good.where);
        break;
      case LineKind::Stdio:
        break;
    }
    EXPECT_EQ(setting.telnet, good.telnet);
    EXPECT_EQ(setting.uart.base, good.base);
    EXPECT_EQ(setting.uart.irq, good.irq);
    EXPECT_EQ(setting.uart.chip, good.chip);
    EXPECT_EQ(setting.uart.paced, good.paced);
    EXPECT_EQ(setting.utf8, good.utf8);
    EXPECT_EQ(setting.delIsBackspace, good.delIsBackspace);
    EXPECT_EQ(setting.negotiate, good.negotiate);
  }
}

// A value that must be refused, with the whole message. The message does not name the variable;
// ReadLinesConfig puts "DOOR_COM1=value: " in front of it.
struct BadValue {
  const char* value;
  const char* error;
};

// Many rows sit just past a limit: port 65536, IRQ 1 and 16, and base FFF9h, whose eighth port
// would be 10000h, beyond 16 bits. Keywords are matched in lower case, so STDIO and Paced are
// unknown. With "telnet:x" the missing port is reported, while "telnet::23" has a good port and so
// reports the host. A comma promises an option, so a trailing or doubled one is an error.
const BadValue kBadValues[] = {
    {"", "empty value (a tty path, pty:, telnet:, tcp:, fd: or stdio)"},
    {"ttyS0", "unknown kind of line (a tty path, pty:, telnet:, tcp:, fd: or stdio)"},
    {"STDIO", "unknown kind of line (a tty path, pty:, telnet:, tcp:, fd: or stdio)"},
    {"udp:127.0.0.1:23", "unknown kind of line (a tty path, pty:, telnet:, tcp:, fd: or stdio)"},
    {"telnet:x", "bad port number"},
    {"telnet:127.0.0.1:", "bad port number"},
    {"telnet:127.0.0.1:65536", "bad port number"},
    {"tcp:127.0.0.1:-1", "bad port number"},
    {"tcp:127.0.0.1:23x", "bad port number"},
    {"tcp:[::1]", "bad port number"},
    {"telnet::23", "missing host (HOST:PORT)"},
    {"tcp:[::1:23", "bad address (no closing bracket)"},
    {"tcp:::1:23", "bad address (put an IPv6 address in brackets)"},
    {"pty:", "missing path (pty:PATH)"},
    {"fd:", "bad descriptor number"},
    {"fd:x", "bad descriptor number"},
    {"fd:-1", "bad descriptor number"},
    {"fd:3x", "bad descriptor number"},
    {"fd:99999999999", "bad descriptor number"},
    {"telnet:127.0.0.1:23,telnet", "the telnet option is for fd: lines (use telnet:HOST:PORT)"},
    {"telnet:127.0.0.1:23,negotiate", "the negotiate option is for fd: lines"},
    {"fd:3,negotiate", "the negotiate option is for telnet (fd:N,telnet,negotiate)"},
    {"stdio,del=del", "unknown option \"del=del\""},
    {"stdio,fast", "unknown option \"fast\""},
    {"stdio,Paced", "unknown option \"Paced\""},
    {"stdio,utf-8", "unknown option \"utf-8\""},
    {"stdio,", "empty option"},
    {"stdio,,paced", "empty option"},
    {"stdio,base=3F8", "bad base (hexadecimal, as base=0x2F8)"},
    {"stdio,base=0x", "bad base (hexadecimal, as base=0x2F8)"},
    {"stdio,base=0x0", "bad base (hexadecimal, as base=0x2F8)"},
    {"stdio,base=0xFFF9", "bad base (hexadecimal, as base=0x2F8)"},
    {"stdio,base=0x10000", "bad base (hexadecimal, as base=0x2F8)"},
    {"stdio,base=0x3F8g", "bad base (hexadecimal, as base=0x2F8)"},
    {"stdio,irq=1", "bad IRQ (2-15)"},
    {"stdio,irq=16", "bad IRQ (2-15)"},
    {"stdio,irq=", "bad IRQ (2-15)"},
    {"stdio,irq=x", "bad IRQ (2-15)"},
    {"stdio,uart=16550b", "bad UART type (8250b, 16450, 16550 or 16550a)"},
    {"stdio,uart=", "bad UART type (8250b, 16450, 16550 or 16550a)"},
};

// The texts are compared whole, since they are what a sysop gets to see: rewording a message in
// the parser means changing its row here.
TEST(LineSpec, BadValuesSayWhy) {
  for (const BadValue& bad : kBadValues) {
    SCOPED_TRACE(bad.value);
    const LineSpecResult result = ParseLineSpec(bad.value, 0);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, bad.error);
  }
}

// Fixes the defaults that the good values above rely on. COM1 to COM4 alternate between IRQ 4 and
// 3, while COM5 to COM8 all use IRQ 3, so sharing an IRQ between ports is normal and only the
// address ranges have to differ.
TEST(LineSpec, EachPortHasItsStandardPlace) {
  const std::pair<std::uint16_t, std::uint8_t> places[kLinePorts] = {
      {0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}, {0x4220, 3}, {0x4228, 3}, {0x5220, 3}, {0x5228, 3}};
  for (int index = 0; index < kLinePorts; ++index) {
    SCOPED_TRACE(index);
    const UartConfig uart = StandardUart(index);
    EXPECT_EQ(uart.base, places[index].first);
    EXPECT_EQ(uart.irq, places[index].second);
    EXPECT_EQ(uart.chip, UartChip::Ns16550A);
    EXPECT_FALSE(uart.paced);
  }
}

// Takes the place of getenv: null for a variable that is not set, and an empty string for one set
// to nothing, two cases a reader may need to tell apart. The pointer stays good only while the map
// lives unchanged.
struct Environment {
  std::map<std::string, std::string> values;
  const char* operator()(const char* name) const {
    const auto found = values.find(name);
    return found == values.end() ? nullptr : found->second.c_str();
  }
};

// An empty DOOR_COM2 counts as not set, although ParseLineSpec alone refuses an empty value.
// DOOR_COM9 is past the last port and is passed over without an error, so two lines remain out of
// four variables.
TEST(LinesConfig, PortsWithAValueGetALineInPortOrder) {
  const Environment environment{{{"DOOR_COM3", "tcp:127.0.0.1:0,base=0x3F0"},
                                 {"DOOR_COM1", "stdio"},
                                 {"DOOR_COM2", ""},
                                 {"DOOR_COM9", "fd:5"},
                                 {"DOOR_SYSOP_TTY", "/dev/pts/7"}}};
  const LinesConfig config = ReadLinesConfig(environment);
  EXPECT_EQ(config.error, "");
  ASSERT_EQ(config.lines.size(), 2u);
  EXPECT_EQ(config.lines[0].portIndex, 0);
  EXPECT_EQ(config.lines[0].setting.kind, LineKind::Stdio);
  // The index is the port's, not the place in the list: COM3 is second here but keeps index 2.
  EXPECT_EQ(config.lines[1].portIndex, 2);
  // Its eight ports are 3F0h to 3F7h, so the two ranges touch without overlapping.
  EXPECT_EQ(config.lines[1].setting.uart.base, 0x3F0);  // just below COM1's 3F8h
  EXPECT_TRUE(config.UsesStdio());
  EXPECT_EQ(config.sysopTty, "/dev/pts/7");
}

// Clashes between ports are found here, since ParseLineSpec sees one value at a time. The higher
// port is blamed and the lower one named as the holder. Descriptor 1 is part of stdio, so fd:1 and
// stdio clash, and options do not make fd:5 a different line. Both overlap rows share a single
// port with COM1's 3F8h to 3FFh: base 3FFh takes its last, and base 3F1h reaches 3F8h with its
// eighth.
TEST(LinesConfig, AnUnusableValueIsNamedWithItsVariable) {
  const struct {
    std::map<std::string, std::string> values;
    const char* error;
  } cases[] = {
      {{{"DOOR_COM1", "telnet:x"}}, "DOOR_COM1=telnet:x: bad port number"},
      {{{"DOOR_COM1", "stdio"}, {"DOOR_COM4", "serial"}},
       "DOOR_COM4=serial: unknown kind of line (a tty path, pty:, telnet:, tcp:, fd: or stdio)"},
      {{{"DOOR_COM1", "stdio"}, {"DOOR_COM2", "stdio"}}, "DOOR_COM2=stdio: already the line of DOOR_COM1"},
      {{{"DOOR_COM1", "fd:1"}, {"DOOR_COM2", "stdio"}}, "DOOR_COM2=stdio: already the line of DOOR_COM1"},
      {{{"DOOR_COM2", "fd:5"}, {"DOOR_COM8", "fd:5,telnet"}}, "DOOR_COM8=fd:5,telnet: already the line of DOOR_COM2"},
      {{{"DOOR_COM1", "fd:5"}, {"DOOR_COM2", "fd:6,base=0x3FF"}},
       "DOOR_COM2=fd:6,base=0x3FF: its UART's ports overlap those of DOOR_COM1"},
      {{{"DOOR_COM2", "fd:5,base=0x3F1"}, {"DOOR_COM1", "fd:6"}},
       "DOOR_COM2=fd:5,base=0x3F1: its UART's ports overlap those of DOOR_COM1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(ReadLinesConfig(Environment{c.values}).error, c.error);
  }
}

}  // namespace
