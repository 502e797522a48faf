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
