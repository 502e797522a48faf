#pragma once
// A library loaded with dlopen when a feature first needs it, rather than
// by the loader at every start, and its calls looked up by name.

#include <dlfcn.h>

#include <string>

// Opens the library named `name`, kept local to it; nullptr when it cannot
// be, with the loader's words in `error`.
inline void* OpenSharedLibrary(const char* name, std::string& error) {
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    error = why != nullptr ? why : std::string(name) + ": cannot be loaded";
  }
  return handle;
}

// Looks `name` up in the library and what it depends on only (a program's
// own definitions of the same names are not in that scope); false when it
// is not there, with the loader's words in `error`.
template <typename Function>
bool ResolveLibraryCall(void* handle, const char* name, Function& function, std::string& error) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  if (function != nullptr) return true;
  const char* why = dlerror();
  error = why != nullptr ? why : std::string(name) + " not found";
  return false;
}
