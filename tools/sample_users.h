#pragma once
// Deterministic sample users: realistic names and transfer amounts from a
// seed, the same on every machine.

#include <cstdint>
#include <string>

// splitmix64: tiny, fast, and fully specified, so a seed gives the same BBS
// everywhere (the standard library's distributions are not portable).
class SampleRandom {
 public:
  explicit SampleRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  // Uniform in [0, bound), bound > 0.
  std::uint64_t Below(std::uint64_t bound) { return Next() % bound; }

 private:
  std::uint64_t state_;
};

struct SampleUser {
  std::string name;
  double uploadBytes = 0;
  double downloadBytes = 0;
};

// A first and last name (sometimes a middle initial or a handle instead),
// mostly in title case, some in capitals or small letters as callers type
// them. At most 30 characters, so it fits both user files.
std::string SampleUserName(SampleRandom& random);

// Whole bytes from 0 to about 8 GB: many zeros, most small, a few huge.
double SampleAmount(SampleRandom& random);

SampleUser MakeSampleUser(SampleRandom& random);

// The users of a sample BBS in the order of its user files: `count` sample
// users from `seed`, one of them, at a place the seed chooses, the caller.
class SampleUserList {
 public:
  SampleUserList(std::uint64_t seed, std::uint64_t count, SampleUser caller);
  // The next user; false after the last.
  bool Next(SampleUser& user);
  // The caller's place in the list, from 0.
  std::uint64_t CallerIndex() const { return callerAt_; }

 private:
  SampleRandom random_;
  std::uint64_t count_;
  std::uint64_t callerAt_;
  std::uint64_t next_ = 0;
  SampleUser caller_;
};
