#pragma once
// The sample BBS's users as other hosts keep them, beside its own files:
// Synchronet's user.tab (v3.20 on) or user.dat (v3.19 and before) under
// data/user/, ENiGMA's SQLite user database under db/. The same users as
// the user files, in the same order, and a few more that a list leaves out
// (deleted and inactive ones); ENiGMA's also has users with no upload
// property (those with nothing uploaded) and one whose name is not in code
// page 437.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tools/sample_bbs.h"

enum class HostUserBase : std::uint8_t { SbbsUserTab, SbbsUserDat, Enigma };

// "sbbs", "sbbs-dat" or "enigma"; none for anything else.
std::optional<HostUserBase> HostUserBaseNamed(std::string_view name);

struct HostUsersResult {
  std::string error;    // empty on success
  std::string setting;  // the DOOR_USERS value that lists them
};

// Into the BBS directory `root`, which WriteSampleBbs has made.
HostUsersResult WriteSampleHostUsers(const SampleBbsOptions& options, HostUserBase base,
                                     const std::filesystem::path& root);
