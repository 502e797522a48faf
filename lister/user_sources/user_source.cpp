// DOOR_USERS, its check at start-up, and opening the source it names.

#include "lister/user_sources/user_source.h"

#include <array>
#include <string_view>

#include "lister/list_builder.h"
#include "platform/dos.h"
#include "platform/startup.h"

namespace {

// Turns the environment setting, or the caller's mode when it is unset, into a kind and a path,
// then opens and closes the matching reader. ReadUserSourceSetting parses the value and reports
// faults as text; CheckUserSource and ChooseUserSource each parse it afresh and end the run on
// such a fault. CheckUserSource also tries the file itself. OpenUserSource puts the reader for the
// chosen kind into the source's variant, and CloseUserSource empties it again.
constexpr std::string_view kSetting = "DOOR_USERS";
constexpr std::string_view kKinds = "cnf, dat, sbbs or enigma";

struct KindName {
  std::string_view name;
  UserSourceKind kind;
};
// Read both ways: from name to kind when parsing, from kind to name in Described. A new kind needs
// a row here, its name in kKinds, and a case in both FileTrouble and OpenUserSource.
constexpr std::array<KindName, 4> kKindNames = {{
    {"cnf", UserSourceKind::UsersCnf},
    {"dat", UserSourceKind::UsersDat},
    {"sbbs", UserSourceKind::Sbbs},
    {"enigma", UserSourceKind::Enigma},
}};

// Only ASCII letters change, whatever the locale; that is enough to match the names in the table,
// so "SBBS" finds "sbbs".
std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// What is wrong with the file the setting names, "" when nothing: it is
// there, can be read, and holds what its kind says.
std::string FileTrouble(const UserSourceChoice& choice) {
  if (!DosFileExists(choice.path)) {
    DosHandle probe = kNoHandle;
    // The open is tried only for its error, which tells why there is no such file; if it succeeds,
    // the path names something other than a file.
    const DosError e = DosOpen(choice.path, 0, probe);
    if (e != DosError::None) return "cannot open it: " + std::string(DosErrorText(e));
    (void)DosClose(probe);
    return "not a file";
  }
  switch (choice.kind) {
    case UserSourceKind::UsersCnf:
    case UserSourceKind::UsersDat: {
      DosHandle handle = kNoHandle;
      if (DosError e = DosOpen(choice.path, 0, handle); e != DosError::None) {
        return "cannot read it: " + std::string(DosErrorText(e));
      }
      (void)DosClose(handle);
      return "";
    }
    case UserSourceKind::Sbbs: {
      SbbsUserReader reader;
      bool notSbbs = false;
      if (DosError e = OpenSbbsUserBase(reader, choice.path, notSbbs); e != DosError::None) {
        return "cannot read it: " + std::string(DosErrorText(e));
      }
      if (notSbbs) return "not a Synchronet user.tab or user.dat";
      CloseSbbsUserBase(reader);
      return "";
    }
    case UserSourceKind::Enigma: {
      EnigmaUserReader reader;
      std::string error;
      // The database gets its path through MapDosPath, while the other kinds pass theirs on as
      // written.
      const int result = OpenEnigmaUserBase(reader, MapDosPath(choice.path), error);
      if (result == kEnigmaNoLibrary) return "cannot load SQLite (" + error + ")";
      // A lock is also a nonzero result, so it must be tested before the general case below, or a
      // busy database would be reported as no ENiGMA database at all.
      if (EnigmaErrorNumber(result) == DosError::LockViolation) return "held locked by a writer (" + error + ")";
      if (result != 0) return "not an ENiGMA user database (" + error + ")";
      CloseEnigmaUserBase(reader);
      return "";
    }
  }
  return "";
}

std::string Described(const UserSourceChoice& choice) {
  for (const KindName& k : kKindNames) {
    if (k.kind == choice.kind) return std::string(kSetting) + "=" + std::string(k.name) + ":" + choice.path;
  }
  return std::string(kSetting);
}

}  // namespace

UserSourceSetting ReadUserSourceSetting() {
  UserSourceSetting setting;
  const ShortString value = GetEnv(kSetting);
  // A variable set to nothing counts as not set, so given stays false.
  if (value.Empty()) return setting;
  setting.given = true;
  const std::string_view text = value.View();
  const std::string named = std::string(kSetting) + "=" + std::string(text);
  // Only the first colon divides, so a drive letter stays in the path: "dat:C:\USERS.DAT" gives
  // kind "dat" and path "C:\USERS.DAT".
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    setting.error = named + ": not KIND:PATH (KIND is " + std::string(kKinds) + ")";
    return setting;
  }
  const std::string kind = LowerCase(text.substr(0, colon));
  bool known = false;
  for (const KindName& k : kKindNames) {
    if (k.name == kind) {
      setting.choice.kind = k.kind;
      known = true;
    }
  }
  if (!known) {
    // Quotes the kind as typed, not the lowered copy.
    setting.error = named + ": unknown kind \"" + std::string(text.substr(0, colon)) + "\" (" + std::string(kKinds) +
                    ")";
    return setting;
  }
  setting.choice.path = std::string(text.substr(colon + 1));
  setting.choice.fromSetting = true;
  if (setting.choice.path.empty()) setting.error = named + ": no path after the kind";
  return setting;
}

void CheckUserSource() {
  const UserSourceSetting setting = ReadUserSourceSetting();
  if (!setting.given) return;
  if (!setting.error.empty()) PlatformFailStart(setting.error);
  // The file is looked at only once the setting has parsed, since FileTrouble relies on a valid
  // kind and a path that is not empty.
  if (const std::string trouble = FileTrouble(setting.choice); !trouble.empty()) {
    PlatformFailStart(Described(setting.choice) + ": " + trouble);
  }
}

UserSourceChoice ChooseUserSource(UserMode mode) {
  const UserSourceSetting setting = ReadUserSourceSetting();
  if (setting.given) {
    if (!setting.error.empty()) PlatformFailStart(setting.error);
    return setting.choice;
  }
  UserSourceChoice choice;
  // Every mode other than UsersDat falls to the Users.Cnf format; fromSetting keeps its default of
  // false.
  choice.kind = mode == UserMode::UsersDat ? UserSourceKind::UsersDat : UserSourceKind::UsersCnf;
  choice.path = std::string(UserFilePath(mode, lister.nodeConfig, lister.dropFile).View());
  return choice;
}

void OpenUserSource(UserSource& source, const UserSourceChoice& choice) {
  switch (choice.kind) {
    case UserSourceKind::UsersCnf:
    case UserSourceKind::UsersDat: {
      const UserMode mode = choice.kind == UserSourceKind::UsersDat ? UserMode::UsersDat : UserMode::UsersCnf;
      // The reader is made inside the variant and opened in place, replacing whatever the source
      // held before.
      OpenUserFile(source.reader.emplace<UserFileReader>(), mode, ShortString(choice.path));
      return;
    }
    case UserSourceKind::Sbbs: {
      bool notSbbs = false;
      SbbsUserReader& reader = source.reader.emplace<SbbsUserReader>();
      // Two separate outcomes: an error of the open itself ends the run here, while an open
      // without error can still set notSbbs.
      IoCheck(OpenSbbsUserBase(reader, choice.path, notSbbs), "open", choice.path);
      // Changed since the start-up check into something else.
      if (notSbbs) RunTimeError(DosError::ShortRead, "read", choice.path);
      return;
    }
    case UserSourceKind::Enigma: {
      std::string error;
      EnigmaUserReader& reader = source.reader.emplace<EnigmaUserReader>();
      if (const int result = OpenEnigmaUserBase(reader, MapDosPath(choice.path), error); result != 0) {
        RunTimeError(EnigmaErrorNumber(result), "open", choice.path + " (" + error + ")");
      }
      return;
    }
  }
}

void CloseUserSource(UserSource& source) {
  // get_if gives null for each alternative not in use, so at most one of these closes runs.
  if (auto* records = std::get_if<UserFileReader>(&source.reader)) CloseUserFile(*records);
  if (auto* sbbs = std::get_if<SbbsUserReader>(&source.reader)) CloseSbbsUserBase(*sbbs);
  if (auto* enigma = std::get_if<EnigmaUserReader>(&source.reader)) CloseEnigmaUserBase(*enigma);
  // Back to the empty state after the close, so closing the source a second time does nothing.
  source.reader.emplace<std::monostate>();
}
