#pragma once
// libtelnet, loaded when a telnet line first needs it. Only telnet lines
// use it, and the loader mapping it (and the zlib it brings) on every start
// cost about 0.05 ms before each caller's first screen. This file defines
// the library's calls the telnet line makes (telnet_init, telnet_free,
// telnet_negotiate, telnet_recv, telnet_send, telnet_subnegotiation): each
// passes its arguments to the library's own, loaded on the first call.

#include <string>

// Loads the library and resolves its calls, once (the first call, from any
// thread). False when it cannot be, with the loader's words in `error`;
// telnet_init then gives no telnet_t, and the other calls do nothing.
bool LoadTelnetLibrary(std::string& error);
