#pragma once
// The sysop's chat with the caller, nested in the PollKey call that opened it.

#include "platform/short_string.h"

void SysopChat();
bool WrapChatLine(ShortString& line);
