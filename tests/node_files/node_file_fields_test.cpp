// The node configuration and drop file images: every field at its offset in
// its encoding, strings capped at their room, and nothing else touched.

#include <algorithm>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "door/node_files.h"

namespace {

// Differs from every byte stored in the two setter tables, so an expected byte that was not
// written shows up. It is not zero either, so a flag that was never set would read as on; for the
// flags set to true, the byte comparison and not the getter proves the write.
constexpr std::uint8_t kFill = 0xA5;

// Keeps the low eight bits of each value in the order given, which is the order in memory.
// Bytes({0x00, 0x96, 0, 0}) is 0x9600 with the low byte first, the baud rate 38400.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// Builds a length byte followed by the characters, with no terminator and no padding: "ANS" gives
// four bytes, 3 'A' 'N' 'S'. The count has one byte, so the text must not be longer than 255
// characters.
std::vector<std::uint8_t> Text(std::string_view text) {
  std::vector<std::uint8_t> out(text.size() + 1);
  out[0] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), out.begin() + 1);
  return out;
}

// One setter call and the exact bytes it has to leave behind. The length of `stored` sets how far
// the change may reach; an empty one says that the call must change nothing.
template <class Image>
struct SetCase {
  const char* field;
  std::function<void(Image&)> set;
  // Has no effect when `stored` is empty, as in the macro case with index 20.
  std::size_t offset;
  std::vector<std::uint8_t> stored;      // bytes expected from `offset` on
  std::function<bool(const Image&)> readsBack;
};

// Sets the field on an image full of a fill byte and checks that exactly the
// expected bytes changed, and that the getter gives the value back.
template <class Image>
void CheckSetCases(const std::vector<SetCase<Image>>& cases) {
  // Each case starts from a freshly filled image, so bytes left by one setter cannot hide a stray
  // write of the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    Image image;
    image.bytes.fill(kFill);
    c.set(image);
    // Walks the whole record and not just the field, because a string that is not cut would spill
    // into the field behind it.
    for (std::size_t i = 0; i < image.bytes.size(); ++i) {
      // The end is exclusive: "ANS" at 761 covers 761 to 764, and 765, the local mode flag, must
      // still hold the fill byte.
      if (i >= c.offset && i < c.offset + c.stored.size()) {
        EXPECT_EQ(image.bytes[i], c.stored[i - c.offset]) << "offset " << i;
      } else {
        // A wrong byte inside the field lets the loop go on, so all of them are reported. A stray
        // write leaves the function at once, skipping the cases after it, instead of failing for
        // every byte that follows.
        ASSERT_EQ(image.bytes[i], kFill) << "stray write at offset " << i;
      }
    }
    // The bytes behind a short text are still fill here, so a string getter has to stop where the
    // length byte says.
    EXPECT_TRUE(c.readsBack(image));
  }
}

// Integers are stored low byte first and the amounts as eight-byte IEEE doubles: 1.5 is
// 0x3FF8000000000000, hence F8 3F at the end. Neighbours touch: the counts at 227 and 231 take
// four bytes each, and the amounts follow at 235 and 243.
TEST(DropFileFields, EachSetterStoresItsEncodingAtItsOffsetOnly) {
  // The longest name that fits: a length byte and 30 characters fill offsets 0 to 30, and the user
  // info starts at 31. The lambdas capture it by reference, so it has to outlive the call below.
  const std::string name30(30, 'N');
  // The image type is spelled out because it cannot be deduced from a braced list.
  CheckSetCases<DropFile>({
      {"userName", [](DropFile& d) { d.SetUserName("Joe Caller"); }, 0, Text("Joe Caller"),
       [](const DropFile& d) { return d.UserName() == "Joe Caller"; }},
      {"userName cut at 30", [&](DropFile& d) { d.SetUserName(ShortString(name30 + "XYZ")); }, 0, Text(name30),
       [&](const DropFile& d) { return d.UserName() == name30; }},
      {"userInfo", [](DropFile& d) { d.SetUserInfo("Somewhere, OK"); }, 31, Text("Somewhere, OK"),
       [](const DropFile& d) { return d.UserInfo() == "Somewhere, OK"; }},
      {"confAccess cut at 7", [](DropFile& d) { d.SetConfAccess("abcdefghij"); }, 202, Text("abcdefg"),
       [](const DropFile& d) { return d.ConfAccess() == "abcdefg"; }},
      {"pageLength", [](DropFile& d) { d.SetPageLength(23); }, 210, Bytes({23}),
       [](const DropFile& d) { return d.PageLength() == 23; }},
      {"securityLevel", [](DropFile& d) { d.SetSecurityLevel(255); }, 214, Bytes({255}),
       [](const DropFile& d) { return d.SecurityLevel() == 255; }},
      {"uploadCount", [](DropFile& d) { d.SetUploadCount(0x01020304); }, 227, Bytes({4, 3, 2, 1}),
       [](const DropFile& d) { return d.UploadCount() == 0x01020304; }},
      {"downloadCount", [](DropFile& d) { d.SetDownloadCount(-1); }, 231, Bytes({255, 255, 255, 255}),
       [](const DropFile& d) { return d.DownloadCount() == -1; }},
      {"uploadAmount", [](DropFile& d) { d.SetUploadAmount(1.5); }, 235, Bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F}),
       [](const DropFile& d) { return d.UploadAmount() == 1.5; }},
      {"downloadAmount", [](DropFile& d) { d.SetDownloadAmount(-2.0); }, 243, Bytes({0, 0, 0, 0, 0, 0, 0, 0xC0}),
       [](const DropFile& d) { return d.DownloadAmount() == -2.0; }},
      {"secondsLeft negative", [](DropFile& d) { d.SetSecondsLeft(-2); }, 368, Bytes({0xFE, 0xFF, 0xFF, 0xFF}),
       [](const DropFile& d) { return d.SecondsLeft() == -2; }},
      {"chatted", [](DropFile& d) { d.SetChatted(true); }, 737, Bytes({1}),
       [](const DropFile& d) { return d.Chatted(); }},
      {"carrierLost", [](DropFile& d) { d.SetCarrierLost(true); }, 740, Bytes({1}),
       [](const DropFile& d) { return d.CarrierLost(); }},
      {"flagS off", [](DropFile& d) { d.SetFlagS(false); }, 754, Bytes({0}),
       [](const DropFile& d) { return !d.FlagS(); }},
      {"flagC", [](DropFile& d) { d.SetFlagC(true); }, 755, Bytes({1}), [](const DropFile& d) { return d.FlagC(); }},
      {"statusBarOn off", [](DropFile& d) { d.SetStatusBarOn(false); }, 756, Bytes({0}),
       [](const DropFile& d) { return !d.StatusBarOn(); }},
      {"captureOn", [](DropFile& d) { d.SetCaptureOn(true); }, 757, Bytes({1}),
       [](const DropFile& d) { return d.CaptureOn(); }},
      {"flagF", [](DropFile& d) { d.SetFlagF(true); }, 758, Bytes({1}), [](const DropFile& d) { return d.FlagF(); }},
      {"pageRequest off", [](DropFile& d) { d.SetPageRequest(false); }, 760, Bytes({0}),
       [](const DropFile& d) { return !d.PageRequest(); }},
      {"graphics", [](DropFile& d) { d.SetGraphics("ANS"); }, 761, Text("ANS"),
       [](const DropFile& d) { return d.Graphics() == "ANS"; }},
      {"graphics cut at 3", [](DropFile& d) { d.SetGraphics("ANSI"); }, 761, Text("ANS"),
       [](const DropFile& d) { return d.Graphics() == "ANS"; }},
      {"localMode", [](DropFile& d) { d.SetLocalMode(true); }, 765, Bytes({1}),
       [](const DropFile& d) { return d.LocalMode(); }},
      {"usersCnfDir", [](DropFile& d) { d.SetUsersCnfDir("C:\\BBS\\"); }, 766, Text("C:\\BBS\\"),
       [](const DropFile& d) { return d.UsersCnfDir() == "C:\\BBS\\"; }},
      {"baudRate", [](DropFile& d) { d.SetBaudRate(38400); }, 1114, Bytes({0x00, 0x96, 0, 0}),
       [](const DropFile& d) { return d.BaudRate() == 38400; }},
  });
}

// The cuts protect the next field: the vector's four bytes end at 849, right before the base at
// 850, whose seven end at 856, before the port. Macros are 66 bytes apart, a length byte and 65
// characters, so entry 19 starts at 2313 + 19 * 66 = 3567. Index 20 is past the last entry:
// setting it writes nothing and reading it gives an empty string.
TEST(NodeConfigFields, EachSetterStoresItsEncodingAtItsOffsetOnly) {
  CheckSetCases<NodeConfig>({
      {"dataDir", [](NodeConfig& n) { n.SetDataDir("C:\\BBS\\DATA"); }, 174, Text("C:\\BBS\\DATA"),
       [](const NodeConfig& n) { return n.DataDir() == "C:\\BBS\\DATA"; }},
      {"captureDir", [](NodeConfig& n) { n.SetCaptureDir("C:\\CAP"); }, 723, Text("C:\\CAP"),
       [](const NodeConfig& n) { return n.CaptureDir() == "C:\\CAP"; }},
      {"comIrq", [](NodeConfig& n) { n.SetComIrq(3); }, 845, Bytes({3}),
       [](const NodeConfig& n) { return n.ComIrq() == 3; }},
      {"comVector cut at 3", [](NodeConfig& n) { n.SetComVector("$0B0"); }, 846, Text("$0B"),
       [](const NodeConfig& n) { return n.ComVector() == "$0B"; }},
      {"comBase", [](NodeConfig& n) { n.SetComBase("$2F8"); }, 850, Text("$2F8"),
       [](const NodeConfig& n) { return n.ComBase() == "$2F8"; }},
      {"comBase cut at 6", [](NodeConfig& n) { n.SetComBase("1234567"); }, 850, Text("123456"),
       [](const NodeConfig& n) { return n.ComBase() == "123456"; }},
      {"comPort", [](NodeConfig& n) { n.SetComPort(2); }, 857, Bytes({2}),
       [](const NodeConfig& n) { return n.ComPort() == 2; }},
      {"barForeground", [](NodeConfig& n) { n.SetBarForeground(15); }, 1546, Bytes({15}),
       [](const NodeConfig& n) { return n.BarForeground() == 15; }},
      {"barBackground", [](NodeConfig& n) { n.SetBarBackground(1); }, 1547, Bytes({1}),
       [](const NodeConfig& n) { return n.BarBackground() == 1; }},
      {"barAlertForeground", [](NodeConfig& n) { n.SetBarAlertForeground(12); }, 1548, Bytes({12}),
       [](const NodeConfig& n) { return n.BarAlertForeground() == 12; }},
      {"localColourOff", [](NodeConfig& n) { n.SetLocalColourOff(true); }, 1553, Bytes({1}),
       [](const NodeConfig& n) { return n.LocalColourOff(); }},
      {"sysopMacros[0]", [](NodeConfig& n) { n.SetSysopMacro(0, "Hello!"); }, 2313, Text("Hello!"),
       [](const NodeConfig& n) { return n.SysopMacro(0) == "Hello!"; }},
      {"sysopMacros[19] ends at 3632", [](NodeConfig& n) { n.SetSysopMacro(19, ShortString(std::string(70, 'm'))); }, 3567,
       Text(std::string(65, 'm')), [](const NodeConfig& n) { return n.SysopMacro(19) == std::string(65, 'm'); }},
      {"sysopMacros[20] is no entry", [](NodeConfig& n) { n.SetSysopMacro(20, "x"); }, 0, {},
       [](const NodeConfig& n) { return n.SysopMacro(20).Empty(); }},
  });
}

// Raw bytes as a foreign or corrupt file may hold them.
TEST(NodeFileFields, OverlongLengthBytesReadOnlyTheRoom) {
  DropFile drop;
  // A printable fill makes the expected text a plain run of one letter, however far the getter
  // reads.
  drop.bytes.fill('z');
  struct Case {
    const char* field;
    std::size_t offset;
    std::function<ShortString(const DropFile&)> get;
    // The room of the field without its length byte. For the user info it is 170: 31 + 1 + 170 =
    // 202, where the next string starts.
    std::size_t expectedLength;
  };
  const Case cases[] = {
      {"userName", 0, [](const DropFile& d) { return d.UserName(); }, 30},
      {"userInfo", 31, [](const DropFile& d) { return d.UserInfo(); }, 170},
      {"confAccess", 202, [](const DropFile& d) { return d.ConfAccess(); }, 7},
      {"usersCnfDir", 766, [](const DropFile& d) { return d.UsersCnfDir(); }, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    // A copy for each case, so only the length byte under test is overlong.
    DropFile image = drop;
    image.bytes[c.offset] = 255;
    EXPECT_EQ(c.get(image), std::string(c.expectedLength, 'z'));
  }

  NodeConfig config;
  config.bytes.fill('q');
  // The room is 121 characters, since 723 + 1 + 121 = 845 is the IRQ byte. The data directory
  // below has room for 255, so even the largest length byte is taken in full there.
  config.bytes[723] = 255;
  EXPECT_EQ(config.CaptureDir(), std::string(121, 'q'));
  config.bytes[174] = 255;
  EXPECT_EQ(config.DataDir(), std::string(255, 'q'));
  // Nine characters claimed in a room of six: the getter stops before the port byte at 857.
  config.bytes[850] = 9;
  EXPECT_EQ(config.ComBase(), "qqqqqq");
}

// Unlike the strings above, this getter does not cap the length at the room. A length byte of 4
// gives four characters, the last of them from 765, the byte that also holds the local mode flag.
TEST(NodeFileFields, GraphicsIsExactlyWhatTheLengthByteSays) {
  // "ANSI" written over a string[3] must not read as "ANS".
  struct Case {
    std::vector<std::uint8_t> raw;
    std::string expected;
  } const cases[] = {
      {Text("ANS"), "ANS"},
      {Text("ANSI"), "ANSI"},
      {Text("ans"), "ans"},
      {Text(""), ""},
  };
  for (const auto& c : cases) {
    DropFile d;
    // Goes into the raw bytes because the setter would cut "ANSI" to three characters.
    std::copy(c.raw.begin(), c.raw.end(), d.bytes.begin() + 761);
    EXPECT_EQ(d.Graphics(), c.expected);
  }
}

TEST(NodeFileFields, AnyNonZeroFlagByteIsOn) {
  // 2 has its lowest bit clear, so a getter that looked at that bit alone would fail here.
  for (int raw : {1, 2, 255}) {
    DropFile d;
    d.bytes[765] = static_cast<std::uint8_t>(raw);
    d.bytes[754] = static_cast<std::uint8_t>(raw);
    EXPECT_TRUE(d.LocalMode()) << raw;
    EXPECT_TRUE(d.FlagS()) << raw;
    // Switching off and on again normalises the byte: 255 becomes 0 and then 1, not 255 again.
    d.SetFlagS(!d.FlagS());
    EXPECT_EQ(d.bytes[754], 0) << raw;
    d.SetFlagS(!d.FlagS());
    EXPECT_EQ(d.bytes[754], 1) << raw;
  }
}

// The second call writes only the length 2 and the letters 'B' and 'o'. Offsets 3 to 14 keep "ng
// Name Here", so the 14 raw characters read "Bong Name Here" while the getter returns "Bo".
TEST(NodeFileFields, ShorterStringKeepsTheOldTextAfterIt) {
  DropFile d;
  d.SetUserName("Long Name Here");
  d.SetUserName("Bo");
  EXPECT_EQ(d.UserName(), "Bo");
  EXPECT_EQ(std::string(d.bytes.begin() + 1, d.bytes.begin() + 15), "Bong Name Here");
}

}  // namespace
