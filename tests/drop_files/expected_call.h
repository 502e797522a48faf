#pragma once
// What the door makes of a text drop file, as a row of a test table: the
// caller the status bar shows and the line the door picks.

#include <gtest/gtest.h>

#include "door/drop_files/text_drop_file.h"

struct ExpectedCall {
  const char* name;
  const char* location;
  int security;
  int seconds;
  bool ansi;
  int node;
  int baud;
  CallLine line;
  int descriptor = -1;  // for CallLine::InheritedSocket
};

inline void ExpectCall(const ExpectedCall& e, const TextDropResult& result) {
  ASSERT_EQ(result.error, "");
  const TextDropCall& call = result.call;
  EXPECT_EQ(CallerName(call), e.name);
  EXPECT_EQ(call.location, e.location);
  EXPECT_EQ(call.securityLevel, e.security);
  EXPECT_EQ(call.secondsLeft, e.seconds);
  EXPECT_EQ(call.ansi, e.ansi);
  EXPECT_EQ(call.node, e.node);
  EXPECT_EQ(call.baud, e.baud);
  const CallChoice choice = ChooseCallLine(call);
  EXPECT_EQ(choice.line, e.line);
  if (e.line == CallLine::InheritedSocket) {
    EXPECT_EQ(choice.descriptor, e.descriptor);
  }
}
