// ",utf8": code page 437 from the program reaches a UTF-8 terminal as its
// characters, and what the terminal types reaches the program as code page
// 437, however the wire splits it and however little the wire takes.

#include <gtest/gtest.h>

#include <poll.h>

#include <memory>
#include <string>

#include "platform/host/lines/utf8_line.h"
#include "tests/host_lines/line_pump.h"
#include "tests/host_lines/utf8_test_text.h"
#include "tests/support/scripted_line.h"

namespace {

// A wire of the test's: bytes from the caller queued by the test, what the
// line writes collected, the room for output set by hand.
class ScriptedWire : public CallerLine {
 public:
  ScriptedWire() : script_(MakeScriptedLine()) {}
  ScriptedLine::Handle handle() const { return script_.handle; }
  bool takesCp437 = false;

  std::size_t Read(std::uint8_t* data, std::size_t room) override { return script_.line->Read(data, room); }
  std::size_t Write(const std::uint8_t* data, std::size_t size) override {
    return script_.line->Write(data, size);
  }
  ModemInputs Inputs() override { return script_.line->Inputs(); }
  bool TerminalTakesCp437() const override { return takesCp437; }
  void Close() override {}

 private:
  ScriptedLinePair script_;
};

struct Translated {
  ScriptedWire* wire;
  ScriptedLine::Handle caller;
  std::unique_ptr<Utf8Line> line;
};

Translated MakeLine() {
  auto wire = std::make_unique<ScriptedWire>();
  ScriptedWire* raw = wire.get();
  ScriptedLine::Handle handle = raw->handle();
  return Translated{raw, handle, std::make_unique<Utf8Line>(std::move(wire))};
}

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes += static_cast<char>(v);
  return bytes;
}

// Everything the line has for the program now, read `room` bytes at a time
// (a read may give nothing while the wire still has the rest of a
// character).
std::string ReadAll(Translated& t, std::size_t room = 4096) {
  std::string got;
  std::uint8_t buffer[4096];
  for (;;) {
    const std::size_t n = t.line->Read(buffer, room);
    EXPECT_LE(n, room);
    if (n == 0 && t.caller.Pending() == 0) return got;
    got.append(reinterpret_cast<const char*>(buffer), n);
  }
}

std::size_t Write(HostLine& line, std::string_view bytes) {
  return line.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(Utf8Line, EveryByteReachesTheTerminalAsItsCharacter) {
  Translated t = MakeLine();
  ASSERT_EQ(Write(*t.line, AllBytes()), 256u);
  std::string expected;
  for (int b = 0; b < 0x7F; ++b) expected += static_cast<char>(b);  // controls stay controls
  expected += kHouse;
  expected += kHighCharacters;
  EXPECT_EQ(t.caller.Written(), expected);
}

TEST(Utf8Line, EveryCharacterTheTerminalGetsComesBackAsItsByte) {
  Translated t = MakeLine();
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string byte(1, static_cast<char>(b));
    ASSERT_EQ(Write(*t.line, byte), 1u);
    const std::string sent = t.caller.TakeWritten();
    EXPECT_EQ(sent, CharacterTable()[b]);
    t.caller.Feed(sent);
    EXPECT_EQ(ReadAll(t), byte);
  }
}

struct TypedCase {
  const char* what;
  std::string typed;  // UTF-8, or what passes for it
  std::string door;   // code page 437 as the program reads it
};

const TypedCase kTyped[] = {
    {"ASCII and controls", "Joe\r\b\x1b[A\t", "Joe\r\b\x1b[A\t"},
    {"DEL, which only the Backspace key sends", "Jox\x7f" "e\x7f\x7f", "Jox\b" "e\b\b"},
    {"accented letters", "José Müller", "Jos\x82 M\x81ller"},
    {"box drawing and blocks", "╔═╗░▒▓█", Bytes({0xC9, 0xCD, 0xBB, 0xB0, 0xB1, 0xB2, 0xDB})},
    {"the house and the no-break space", "⌂\u00A0", Bytes({0x7F, 0xFF})},
    {"no form in code page 437", "€ ☺ 😀 ſ", "? ? ? ?"},
    {"a stray continuation byte", Bytes({'a', 0x82, 'b'}), Bytes({'a', 0x82, 'b'})},
    {"a sequence broken off", Bytes({0xE2, 0x94, 'x', 0xC3, 'y'}), Bytes({0xE2, 0x94, 'x', 0xC3, 'y'})},
    {"a lead byte broken off by another", Bytes({0xC3, 0xC3, 0xA9}), Bytes({0xC3, 0x82})},
    {"overlong forms", Bytes({0xC0, 0xAF, 0xE0, 0x80, 0xAF}), Bytes({0xC0, 0xAF, 0xE0, 0x80, 0xAF})},
    {"a surrogate", Bytes({0xED, 0xA0, 0x80}), Bytes({0xED, 0xA0, 0x80})},
    {"past U+10FFFF", Bytes({0xF4, 0x90, 0x80, 0x80, 0xF5}), Bytes({0xF4, 0x90, 0x80, 0x80, 0xF5})},
    {"code page 437 from a terminal that is not UTF-8", Bytes({0x82, 0x81, 0xFF}), Bytes({0x82, 0x81, 0xFF})},
};

TEST(Utf8Line, TypedTextReachesTheProgramAsCodePage437) {
  Translated t = MakeLine();
  for (const TypedCase& c : kTyped) {
    SCOPED_TRACE(c.what);
    t.caller.Feed(c.typed);
    EXPECT_EQ(ReadAll(t), c.door);
  }
}

TEST(Utf8Line, TextSplitAtAnyOffsetComesTogether) {
  std::string typed;
  std::string door;
  for (const TypedCase& c : kTyped) {
    typed += c.typed;
    door += c.door;
  }
  for (std::size_t cut = 0; cut <= typed.size(); ++cut) {
    SCOPED_TRACE(cut);
    Translated t = MakeLine();
    t.caller.Feed(typed.substr(0, cut));
    std::string got = ReadAll(t);
    t.caller.Feed(typed.substr(cut));
    got += ReadAll(t);
    EXPECT_EQ(got, door);
  }
  // And a byte at a time.
  Translated t = MakeLine();
  std::string got;
  for (char c : typed) {
    t.caller.Feed(std::string(1, c));
    got += ReadAll(t);
  }
  EXPECT_EQ(got, door);
}

// A broken-off sequence gives back more bytes than the read that ends it
// brought in: they wait for the next read, and meanwhile the line shows a
// descriptor ready to read, so the UART comes back for them at once.
TEST(Utf8Line, NoReadGivesMoreThanItsRoom) {
  {
    Translated t = MakeLine();
    t.caller.Feed(Bytes({0xE2, 0x94, 'x'}));
    // A room of one reads the wire a byte at a time: the third byte breaks
    // the sequence off.
    std::uint8_t byte = 0;
    std::size_t n = 0;
    for (int i = 0; i < 3 && n == 0; ++i) n = t.line->Read(&byte, 1);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(byte, 0xE2);
    std::vector<pollfd> fds;
    t.line->AddPollFds(fds, false, false);
    EXPECT_TRUE(fds.empty());  // the UART has no room: nothing to wake it for
    t.line->AddPollFds(fds, true, false);
    ASSERT_EQ(fds.size(), 1u);
    EXPECT_EQ(poll(fds.data(), fds.size(), 0), 1);
    EXPECT_EQ(ReadAll(t, 1), Bytes({0x94, 'x'}));
    fds.clear();
    t.line->AddPollFds(fds, true, false);
    EXPECT_TRUE(fds.empty());
  }
  std::string typed;
  std::string door;
  for (const TypedCase& c : kTyped) {
    typed += c.typed;
    door += c.door;
  }
  for (std::size_t room = 1; room <= 5; ++room) {
    SCOPED_TRACE(room);
    Translated t = MakeLine();
    t.caller.Feed(typed);
    EXPECT_EQ(ReadAll(t, room), door);
  }
}

// The wire takes a few bytes at a time, cutting characters anywhere: the
// terminal still gets each character once and whole, and the program is
// told of each byte once, when its character has begun to go out.
TEST(Utf8Line, AWireThatTakesLittleGetsEveryCharacterOnce) {
  const std::string text = "╔═ José ═╗\r\n" + AllBytes() + "░▒▓";
  for (std::size_t room = 1; room <= 7; ++room) {
    SCOPED_TRACE(room);
    Translated t = MakeLine();
    t.caller.SetRoom(0);
    std::size_t taken = 0;
    while (taken < text.size()) {
      const std::size_t n = Write(*t.line, std::string_view(text).substr(taken));
      ASSERT_LE(n, text.size() - taken);
      taken += n;
      // The UTF-8 of the bytes taken has gone out, but for the rest of the
      // last character.
      const std::string sent = t.caller.Written();
      const std::string whole = AsUtf8(text.substr(0, taken));
      ASSERT_LE(sent.size(), whole.size());
      EXPECT_EQ(sent, whole.substr(0, sent.size()));
      if (taken > 0) {
        EXPECT_GT(sent.size(), AsUtf8(text.substr(0, taken - 1)).size());
      }
      t.caller.SetRoom(room);
    }
    // What is left of the last character goes when the wire has room again,
    // at the pump's next look at the line.
    t.caller.SetRoom(SIZE_MAX);
    t.line->Inputs();
    EXPECT_EQ(t.caller.Written(), AsUtf8(text));
  }
}

TEST(Utf8Line, WhileTheRestOfACharacterWaitsNothingMoreIsTaken) {
  Translated t = MakeLine();
  t.caller.SetRoom(1);
  ASSERT_EQ(Write(*t.line, "\xC9\xCD"), 1u);  // ╔ begun
  EXPECT_EQ(Write(*t.line, "\xCD"), 0u);
  t.caller.SetRoom(2);
  EXPECT_EQ(Write(*t.line, "\xCD"), 0u);  // the rest of ╔ took the room
  t.caller.SetRoom(3);
  EXPECT_EQ(Write(*t.line, "\xCD"), 1u);
  EXPECT_EQ(t.caller.Written(), "╔═");
  // The end sends what a cut leaves.
  t.caller.SetRoom(1);
  ASSERT_EQ(Write(*t.line, "\xBB"), 1u);
  t.caller.SetRoom(SIZE_MAX);
  t.line->Close();
  EXPECT_EQ(t.caller.Written(), "╔═╗");
}

// The door's clear screen homes the cursor on a BBS terminal; a UTF-8
// terminal is told to, however the writes split the sequence and however
// little the wire takes.
TEST(Utf8Line, AClearScreenAlsoHomesTheCursor) {
  const std::string text = "\x1b[2J\x1b[0mLogo\x1b[2\x1b[2J\x1b[2K\x1b[1;2J\x1b\x1b[2J";
  const std::string shown = "\x1b[2J\x1b[H\x1b[0mLogo\x1b[2\x1b[2J\x1b[H\x1b[2K\x1b[1;2J\x1b\x1b[2J\x1b[H";
  for (std::size_t chunk = 1; chunk <= text.size(); ++chunk) {
    for (std::size_t room : {std::size_t{1}, std::size_t{3}, SIZE_MAX}) {
      SCOPED_TRACE(testing::Message() << "chunk " << chunk << ", room " << room);
      Translated t = MakeLine();
      t.caller.SetRoom(room);
      std::size_t taken = 0;
      for (int tries = 0; taken < text.size() && tries < 1000; ++tries) {
        taken += Write(*t.line, std::string_view(text).substr(taken, chunk));
        t.caller.SetRoom(room);
      }
      ASSERT_EQ(taken, text.size());
      t.caller.SetRoom(SIZE_MAX);
      t.line->Inputs();
      EXPECT_EQ(t.caller.Written(), shown);
    }
  }
}

TEST(Utf8Line, ATerminalThatTakesCodePage437GetsTheBytesAsTheyAre) {
  Translated t = MakeLine();
  t.wire->takesCp437 = true;
  ASSERT_EQ(Write(*t.line, AllBytes()), 256u);
  ASSERT_EQ(Write(*t.line, "\x1b[2J"), 4u);
  EXPECT_EQ(t.caller.Written(), AllBytes() + "\x1b[2J");
  t.caller.Feed(AllBytes());
  EXPECT_EQ(ReadAll(t), AllBytes());
}

TEST(Utf8Line, AHungUpWireTakesEverything) {
  Translated t = MakeLine();
  t.caller.SetRoom(0);
  t.caller.HangUp();
  EXPECT_EQ(Write(*t.line, "\xC9\xCD\xBB"), 3u);
  EXPECT_FALSE(t.line->Inputs().dcd);
}

}  // namespace
