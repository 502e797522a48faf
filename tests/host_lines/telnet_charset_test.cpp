// A telnet line for a UTF-8 terminal offers CHARSET: the terminal may
// choose UTF-8 (translated) or code page 437 (the bytes as they are), by
// answering the door's list or with a request of its own. Without ",utf8"
// nothing of it is on the wire. The client here speaks telnet for itself,
// byte by byte as the test writes them.

#include <gtest/gtest.h>

#include <future>
#include <string>

#include "platform/host/lines/line_spec.h"
#include "platform/host/lines/open_line.h"
#include "tests/host_lines/line_pump.h"
#include "tests/host_lines/socket_call.h"
#include "tests/support/line_caller.h"

namespace {

const std::string kWillCharset = "\xFF\xFB\x2A";
const std::string kDoCharset = "\xFF\xFD\x2A";
const std::string kDontCharset = "\xFF\xFE\x2A";
const std::string kWillCharsetFromClient = kWillCharset;

// IAC SB CHARSET <payload> IAC SE
std::string Sub(const std::string& payload) { return "\xFF\xFA\x2A" + payload + "\xFF\xF0"; }
const std::string kDoorsRequest = Sub("\x01;UTF-8;IBM437;CP437");

// The program's "é█" and what a terminal gets of it each way.
const std::string kProgramText = "\x82\xDB";
const std::string kAsUtf8 = "é█";

// A telnet:...,utf8 line whose caller is this raw client; the door's wait
// for the caller (and for its terminal's choice) runs beside the test.
struct RawCall {
  std::unique_ptr<CallerLine> line;
  LineCaller client;
  std::future<WaitResult> answering;
  bool answered = false;

  bool Start(const std::string& value = "telnet:127.0.0.1:0,utf8") {
    std::string error;
    line = OpenLine(ParseLineSpec(value, 0).setting, error);
    if (!line) {
      ADD_FAILURE() << error;
      return false;
    }
    if (!client.Connect("127.0.0.1", PortOf(line->CallerPlace()), false)) return false;
    answering = std::async(std::launch::async, [this] {
      std::string why;
      return line->WaitForCaller(PatientWait(), why);
    });
    return true;
  }

  // The door's wait is over, and the line is the test's from here on.
  bool Answered() {
    if (!answered) answered = answering.get() == WaitResult::Answered;
    return answered;
  }

  // The program's text goes out and the terminal types "é": translated, the
  // terminal gets UTF-8 and the program reads code page 437 back.
  void ExpectTranslated(bool translated) {
    ASSERT_TRUE(Answered());
    ASSERT_TRUE(WriteLine(*line, kProgramText + "|"));
    const std::string expected = (translated ? kAsUtf8 : kProgramText) + "|";
    ASSERT_TRUE(client.WaitFor("|")) << ::testing::PrintToString(client.Data());
    const std::string& data = client.Data();
    ASSERT_GE(data.size(), expected.size());
    EXPECT_EQ(data.substr(data.size() - expected.size()), expected);
    ASSERT_TRUE(client.SendRaw("é"));
    EXPECT_EQ(ReadLine(*line, translated ? 1 : 2), translated ? "\x82" : "é");
  }
};

TEST(TelnetCharset, TheTerminalChoosesFromTheDoorsList) {
  const struct {
    std::string answer;
    bool translated;
  } rows[] = {
      {"\x02UTF-8", true},
      {"\x02IBM437", false},
      {"\x02" "cp437", false},
      {"\x03", true},  // rejected: the line's own choice stands
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.answer));
    RawCall call;
    ASSERT_TRUE(call.Start());
    ASSERT_TRUE(call.client.WaitFor(kWillCharset));
    ASSERT_TRUE(call.client.SendRaw(kDoCharset));
    ASSERT_TRUE(call.client.WaitFor(kDoorsRequest));
    ASSERT_TRUE(call.client.SendRaw(Sub(row.answer)));
    call.ExpectTranslated(row.translated);
  }
}

TEST(TelnetCharset, ATerminalsOwnRequestIsAnswered) {
  const struct {
    std::string request;
    std::string reply;
    bool translated;
  } rows[] = {
      {"\x01;IBM437;UTF-8", "\x02IBM437", false},
      {"\x01,utf-8,cp437", "\x02utf-8", true},
      {"\x01 KOI8-R ISO-8859-1", "\x03", true},
      {"\x01[TTABLE]\x01;CP437", "\x02" "CP437", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.request));
    RawCall call;
    ASSERT_TRUE(call.Start());
    ASSERT_TRUE(call.client.SendRaw(kWillCharsetFromClient + Sub(row.request)));
    ASSERT_TRUE(call.client.WaitFor(kDoCharset));  // the door lets it ask
    ASSERT_TRUE(call.client.WaitFor(Sub(row.reply)));
    call.ExpectTranslated(row.translated);
  }
}

// Both ask at once: the door, which offered the option, keeps its question
// and turns the terminal's down; the terminal's answer to the door decides.
TEST(TelnetCharset, WhenBothAskTheDoorsQuestionStands) {
  RawCall call;
  ASSERT_TRUE(call.Start());
  ASSERT_TRUE(call.client.SendRaw(kDoCharset + Sub("\x01;IBM437")));
  ASSERT_TRUE(call.client.WaitFor(kDoorsRequest));
  ASSERT_TRUE(call.client.WaitFor(Sub("\x03")));
  ASSERT_TRUE(call.client.SendRaw(Sub("\x02IBM437")));
  call.ExpectTranslated(false);
}

TEST(TelnetCharset, WhatTheCallerTypesBeforeTheTerminalAnswersReachesTheProgram) {
  RawCall call;
  ASSERT_TRUE(call.Start());
  ASSERT_TRUE(call.client.WaitFor(kWillCharset));
  ASSERT_TRUE(call.client.SendRaw("abc\xC3\xA9\r" + kDontCharset));
  ASSERT_TRUE(call.Answered());
  EXPECT_EQ(ReadLine(*call.line, 5), "abc\x82\r");
  call.ExpectTranslated(true);
}

// A terminal that never answers the offer keeps the caller waiting only a
// short while, and gets UTF-8 as the line says.
TEST(TelnetCharset, ATerminalThatNeverAnswersGetsUtf8) {
  RawCall call;
  ASSERT_TRUE(call.Start());
  ASSERT_TRUE(call.client.WaitFor(kWillCharset));
  call.ExpectTranslated(true);
}

TEST(TelnetCharset, WithoutTheOptionNothingOfItIsOnTheWire) {
  RawCall call;
  ASSERT_TRUE(call.Start("telnet:127.0.0.1:0"));
  ASSERT_TRUE(call.Answered());
  // A terminal that offers it is turned down, and its request changes
  // nothing.
  ASSERT_TRUE(call.client.SendRaw(kWillCharsetFromClient + Sub("\x01;UTF-8") + "."));
  EXPECT_EQ(ReadLine(*call.line, 1), ".");
  ASSERT_TRUE(call.client.WaitFor(kDontCharset));
  ASSERT_TRUE(WriteLine(*call.line, kProgramText + "|"));
  ASSERT_TRUE(call.client.WaitFor(kProgramText + "|"));
  EXPECT_EQ(call.client.Raw().find(kWillCharset), std::string::npos);
  EXPECT_EQ(call.client.Raw().find("\xFF\xFA\x2A"), std::string::npos);
  ASSERT_TRUE(call.client.SendRaw("é"));
  EXPECT_EQ(ReadLine(*call.line, 2), "é");
}

}  // namespace
