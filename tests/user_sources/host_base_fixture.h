#pragma once
// Host user bases made by hand for the list builder: Synchronet records as
// the BBS writes them, and DOOR_USERS pointing at a file for the test's
// length. Built on the list builder's own small BBS (node files, list file).

#include <stdlib.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <string>

#include "tests/lister/list_fixture.h"

class HostBaseFixture : public ListFixture {
 public:
  void TearDown() override {
    unsetenv("DOOR_USERS");
    ListFixture::TearDown();
  }

  void UseUsers(const std::string& setting) { setenv("DOOR_USERS", setting.c_str(), 1); }

  // One user's entry in the list file, as a host user base's list shows it.
  static std::string Entry(const std::string& name, const std::string& up, const std::string& down,
                           bool own = false) {
    return (own ? "@X09" : "@X03") + name + "@X07 [@X05" + up + "@X03/@X05" + down + "@X07], ";
  }

  // A user.tab line of 65 fields: TAB after each, TABs to byte 999, LF.
  static std::string TabRecord(const std::string& number, const std::string& alias, const std::string& misc,
                               const std::string& up, const std::string& down) {
    std::array<std::string, 65> f{};
    f[0] = number;
    f[1] = alias;
    f[2] = "Real " + alias;
    f[16] = misc;
    f[42] = up;
    f[44] = down;
    f[47] = "password";
    std::string record;
    for (const std::string& field : f) record += field + '\t';
    record.resize(999, '\t');
    return record + '\n';
  }

  // A user.dat record: ETX padding, CR LF at the BBS's places.
  static std::string DatRecord(const std::string& alias, const std::string& misc, const std::string& up,
                               const std::string& down) {
    std::string record(834, '\x03');
    for (std::size_t at : {58, 120, 182, 244, 316, 386, 443, 495, 533, 574, 650, 732, 828, 832}) {
      record.replace(at, 2, "\r\n");
    }
    record.replace(0, alias.size(), alias);
    record.replace(445, up.size(), up);
    record.replace(460, down.size(), down);
    record.replace(538, misc.size(), misc);
    return record;
  }

  // The bytes, size and modification time of a file, to show it untouched.
  struct FileState {
    bool exists = false;
    std::string bytes;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileState& o) const {
      return exists == o.exists && bytes == o.bytes && size == o.size && modified.tv_sec == o.modified.tv_sec &&
             modified.tv_nsec == o.modified.tv_nsec;
    }
  };
  FileState StateOf(const std::string& name) const {
    FileState state;
    struct stat st {};
    if (stat(dir.Path(name).c_str(), &st) != 0) return state;
    state.exists = true;
    state.bytes = dir.Read(name);
    state.size = st.st_size;
    state.modified = st.st_mtim;
    return state;
  }
};
