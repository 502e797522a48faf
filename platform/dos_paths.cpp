// DOS paths on the host: drive letters through DOOR_DRIVE_<X>, '\' and '/'
// as separators, and every existing component found without regard to case.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_host.h"

namespace {

constexpr std::string_view kDriveVariablePrefix = "DOOR_DRIVE_";
constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// DOS folds case for A-Z only in names; code page letters above 127 are
// left as they are.
char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

std::string Join(const std::string& base, std::string_view component) {
  if (base.empty()) return std::string(component);
  if (base.back() == '/') return base + std::string(component);
  return base + "/" + std::string(component);
}

bool Exists(const std::string& hostPath) {
  struct stat st;
  return lstat(hostPath.c_str(), &st) == 0;
}

std::string Spelled(std::string_view component, char (*change)(char)) {
  std::string spelled(component);
  for (char& c : spelled) c = change(c);
  return spelled;
}

char ToSmall(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A directory that can be entered but not listed still opens a file by its
// name: DOS stores names in capitals, and host tools mostly write them in
// small letters, so those two spellings are tried by name.
std::string FindBySpelling(const std::string& directory, std::string_view component) {
  for (char (*change)(char) : {FoldCase, ToSmall}) {
    std::string spelled = Spelled(component, change);
    if (spelled != component && Exists(Join(directory, spelled))) return spelled;
  }
  return {};
}

// The entry of `directory` whose name matches `component` without regard to
// case, or "" when there is none. Of several such entries the smallest name
// wins, so the choice does not depend on the directory's order.
std::string FindIgnoringCase(const std::string& directory, std::string_view component) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return FindBySpelling(directory, component);
  std::string found;
  while (const dirent* entry = readdir(dir)) {
    std::string_view name(entry->d_name);
    if (!SameNameIgnoringCase(name, component)) continue;
    if (found.empty() || name < found) found = std::string(name);
  }
  closedir(dir);
  return found;
}

std::string DriveRoot(char letter, DosError* error) {
  std::string variable(kDriveVariablePrefix);
  variable += FoldCase(letter);
  const char* root = std::getenv(variable.c_str());
  if (root == nullptr || *root == '\0') {
    if (error) *error = DosError::PathNotFound;
    return {};
  }
  std::string base(root);
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base;
}

// The components below a root, as found on the host. ".." takes the last
// one away and stays at the root when there is none, as DOS stays at the
// root of a drive; only a path relative to the current directory keeps a
// leading ".." for the host to climb.
struct PathBelowRoot {
  std::string root;  // drive root, "/" or "" (relative)
  std::vector<std::string> components;
  std::size_t found = 0;  // leading components that exist on the host

  std::string Path() const {
    std::string path = root;
    for (const std::string& c : components) path = Join(path, c);
    return path;
  }

  void Up() {
    if (!components.empty() && components.back() != "..") {
      components.pop_back();
      found = std::min(found, components.size());
    } else if (root.empty()) {
      Down("..", true);
    }
  }

  void Down(std::string name, bool exists) {
    if (exists && found == components.size()) ++found;
    components.push_back(std::move(name));
  }

  bool AllFound() const { return found == components.size(); }
};

}  // namespace

std::string MapDosPath(std::string_view dosPath, DosError* error) {
  if (error) *error = DosError::None;
  // DOS takes the name up to its 0 byte; nothing after one may reach the host.
  if (std::size_t nul = dosPath.find('\0'); nul != std::string_view::npos) dosPath = dosPath.substr(0, nul);

  PathBelowRoot path;
  std::string_view rest = dosPath;
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    DosError driveError = DosError::None;
    path.root = DriveRoot(rest[0], &driveError);
    if (driveError != DosError::None) {
      if (error) *error = driveError;
      return {};
    }
    rest.remove_prefix(2);
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    path.root = "/";
  }

  while (!rest.empty()) {
    while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
    std::size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    if (end == 0) break;
    std::string_view component = rest.substr(0, end);
    rest.remove_prefix(end);

    if (component == ".") continue;
    if (component == "..") {
      path.Up();
      continue;
    }
    // Once a component is missing nothing below it can be found.
    if (!path.AllFound()) {
      path.Down(std::string(component), false);
      continue;
    }
    const std::string directory = path.Path();
    if (Exists(Join(directory, component))) {
      path.Down(std::string(component), true);
      continue;
    }
    std::string match = FindIgnoringCase(directory, component);
    if (match.empty()) {
      path.Down(std::string(component), false);
    } else {
      path.Down(std::move(match), true);
    }
  }
  const std::string hostPath = path.Path();
  return hostPath.empty() ? std::string(".") : hostPath;
}

bool HostFileIsReadOnly(const std::string& hostPath) {
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) return false;
  return (st.st_mode & kAnyWriteBit) == 0;
}
