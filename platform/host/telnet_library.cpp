// libtelnet through dlopen: see telnet_library.h for why.

#include "platform/host/telnet_library.h"

#include <dlfcn.h>
#include <libtelnet.h>

#include "platform/host/shared_library.h"

namespace {

constexpr const char* kTelnetLibraryName = "libtelnet.so.2";

struct TelnetCalls {
  decltype(&telnet_init) init = nullptr;
  decltype(&telnet_free) free = nullptr;
  decltype(&telnet_negotiate) negotiate = nullptr;
  decltype(&telnet_recv) recv = nullptr;
  decltype(&telnet_send) send = nullptr;
  decltype(&telnet_subnegotiation) subnegotiation = nullptr;
};

struct Loaded {
  TelnetCalls calls;
  std::string error;  // empty when every call was found
};

Loaded Load() {
  Loaded loaded;
  void* handle = OpenSharedLibrary(kTelnetLibraryName, loaded.error);
  if (handle == nullptr) return loaded;
  TelnetCalls& c = loaded.calls;
  std::string& e = loaded.error;
  const bool all = ResolveLibraryCall(handle, "telnet_init", c.init, e) &&
                   ResolveLibraryCall(handle, "telnet_free", c.free, e) &&
                   ResolveLibraryCall(handle, "telnet_negotiate", c.negotiate, e) &&
                   ResolveLibraryCall(handle, "telnet_recv", c.recv, e) &&
                   ResolveLibraryCall(handle, "telnet_send", c.send, e) &&
                   ResolveLibraryCall(handle, "telnet_subnegotiation", c.subnegotiation, e);
  if (!all) {
    // A library without all of them is not used at all.
    loaded.calls = TelnetCalls{};
    dlclose(handle);
  }
  // A whole library stays loaded to the end: the lines hold its state.
  return loaded;
}

const Loaded& Library() {
  static const Loaded loaded = Load();
  return loaded;
}

}  // namespace

bool LoadTelnetLibrary(std::string& error) {
  const Loaded& loaded = Library();
  if (loaded.error.empty()) return true;
  error = loaded.error;
  return false;
}

// Without the library no telnet_t is ever made, so the calls that take one
// have nothing to do.
extern "C" {

telnet_t* telnet_init(const telnet_telopt_t* telopts, telnet_event_handler_t eh, unsigned char flags,
                      void* user_data) {
  const TelnetCalls& c = Library().calls;
  return c.init != nullptr ? c.init(telopts, eh, flags, user_data) : nullptr;
}

void telnet_free(telnet_t* telnet) {
  if (telnet != nullptr) Library().calls.free(telnet);
}

void telnet_negotiate(telnet_t* telnet, unsigned char cmd, unsigned char opt) {
  if (telnet != nullptr) Library().calls.negotiate(telnet, cmd, opt);
}

void telnet_recv(telnet_t* telnet, const char* buffer, size_t size) {
  if (telnet != nullptr) Library().calls.recv(telnet, buffer, size);
}

void telnet_send(telnet_t* telnet, const char* buffer, size_t size) {
  if (telnet != nullptr) Library().calls.send(telnet, buffer, size);
}

void telnet_subnegotiation(telnet_t* telnet, unsigned char telopt, const char* buffer, size_t size) {
  if (telnet != nullptr) Library().calls.subnegotiation(telnet, telopt, buffer, size);
}

}  // extern "C"
