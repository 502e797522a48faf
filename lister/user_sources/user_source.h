#pragma once
// Where the list comes from. Without DOOR_USERS it is the user file of the
// host BBS's own format that the second argument chooses; with
// DOOR_USERS=KIND:PATH it is the file at PATH:
//   cnf     Users.Cnf records (500 bytes), read as without the setting
//   dat     Users.Dat records (1000 bytes), likewise
//   sbbs    Synchronet's user.tab (v3.20 on) or user.dat (v3.19 and before)
//   enigma  ENiGMA's SQLite user database
// Each kind hands the list builder the same thing: the next user's name in
// code page 437 and the bytes uploaded and downloaded. The host's files are
// only ever read.

#include <string>
#include <variant>

#include "lister/user_files.h"
#include "lister/user_sources/enigma_user_base.h"
#include "lister/user_sources/our_user_files.h"
#include "lister/user_sources/sbbs_user_base.h"

enum class UserSourceKind : std::uint8_t { UsersCnf, UsersDat, Sbbs, Enigma };

struct UserSourceChoice {
  UserSourceKind kind = UserSourceKind::UsersCnf;
  std::string path;  // a DOS or host path
  bool fromSetting = false;  // DOOR_USERS chose it
};

// DOOR_USERS as given, or `given` false when it is not set. A value that
// is no KIND:PATH of the four kinds gives `error`, the message that names
// it and says what is wrong.
struct UserSourceSetting {
  bool given = false;
  UserSourceChoice choice;
  std::string error;
};
UserSourceSetting ReadUserSourceSetting();

// The start-up check, before the door starts: a DOOR_USERS that names no
// kind, or a file that is missing, cannot be read or is not of its kind,
// ends the run through PlatformFailStart with the message. Unset, nothing
// is checked: the node files say where the user file is, later.
void CheckUserSource();

// The source the list is read from: DOOR_USERS when set (a bad one ends
// the run as at start-up), else the file `mode` chooses in the lister's
// node files.
UserSourceChoice ChooseUserSource(UserMode mode);

// The open source. Each reader has NextUser (false at the end) for the
// list builder's loop, which std::visit runs once over the one in use.
struct UserSource {
  std::variant<std::monostate, UserFileReader, SbbsUserReader, EnigmaUserReader> reader;
};

// A failure ends the program: the DOS error of the file (cnf, dat and
// sbbs, as the user files always have), or for the database the run-time
// error report with what the database said.
void OpenUserSource(UserSource& source, const UserSourceChoice& choice);
void CloseUserSource(UserSource& source);
