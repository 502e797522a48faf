// Sample names and amounts.

#include "tools/sample_users.h"

#include <array>
#include <cctype>
#include <cmath>
#include <string_view>
#include <utility>

namespace {

// A few names with letters beyond ASCII and a handle with box drawing, in
// code page 437 as the BBS stores them: what a ",utf8" line is for.
constexpr std::array<std::string_view, 64> kFirstNames = {
    "James",  "Mary",    "John",    "Patricia", "Robert", "Jennifer", "Michael", "Linda",  "William", "Elizabeth",
    "David",  "Barbara", "Richard", "Susan",    "Joseph", "Jessica",  "Thomas",  "Sarah",  "Charles", "Karen",
    "Daniel", "Nancy",   "Matthew", "Lisa",     "Mark",   "Betty",    "Donald",  "Sandra", "Steven",  "Ashley",
    "Paul",   "Kimberly", "Andrew", "Donna",    "Kenneth", "Carol",   "Kevin",   "Michelle", "Brian", "Emily",
    "George", "Amanda",  "Edward",  "Melissa",  "Ronald", "Deborah",  "Timothy", "Laura",  "Jason",   "Rebecca",
    "Jeffrey", "Sharon", "Ryan",    "Cynthia",  "Gary",   "Kathleen", "Eric",    "Angela", "Stephen", "Shirley",
    "Larry",  "Zo\x89",   "Frank",   "Bj\x94rn"};  // Zoë, Björn

// The table's size and order are part of what a seed means: changing either gives other names. The
// last literal is split because a hex escape takes in every hex digit after it, and "a" is one.
constexpr std::array<std::string_view, 64> kLastNames = {
    "Smith",    "Johnson",  "Williams", "Brown",    "Jones",     "Garcia",   "Miller",    "Davis",
    "Rodriguez", "Martinez", "Hernandez", "Lopez",  "Gonzalez",  "Wilson",   "Anderson",  "Thomas",
    "Taylor",   "Moore",    "Jackson",  "Martin",   "Lee",       "Perez",    "Thompson",  "White",
    "Harris",   "Sanchez",  "Clark",    "Ramirez",  "Lewis",     "Robinson", "Walker",    "Young",
    "Allen",    "King",     "Wright",   "Scott",    "Torres",    "Nguyen",   "Hill",      "Flores",
    "Green",    "Adams",    "Nelson",   "Baker",    "Hall",      "Rivera",   "Campbell",  "Mitchell",
    "Carter",   "Roberts",  "McDonald", "O'Brien",  "Van Dyke",  "Kowalski", "Lindqvist", "Okafor",
    "Schneider", "Dubois",  "Rossi",    "Novak",    "Fitzgerald", "MacLeod", "M\x81ller", "Pe\xA4" "a"};  // Müller, Peña

// The box-drawing handle is split before "Data" for the same reason: D is a hex digit.
constexpr std::array<std::string_view, 16> kHandles = {
    "Dark Star", "Phreak",  "Night Owl", "Modem Man", "ZeroCool", "Sysop's Pal", "The Wizard", "Blue Box",
    "Lurker",    "Acid Burn", "Byte Rider", "Crash",  "Iron Maiden", "Ghost",     "Captain Crunch",
    "\xCD\xB5" "Data Lord\xC6\xCD"};  // ═╡Data Lord╞═

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes above 0x7F can be where char is signed.
std::string Capitals(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string SmallLetters(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// The state moves by a fixed odd step and wraps at 64 bits, so it visits every value before
// repeating; the shifts and multiplications scramble only the returned copy.
std::uint64_t SampleRandom::Next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::string SampleUserName(SampleRandom& random) {
  std::string name;
  // Of 100 values, 0 to 4 give a handle, 5 to 14 a middle initial and the rest a plain first and
  // last name. A name takes three, five or four draws in turn, so an added draw changes every user
  // after it.
  const std::uint64_t kind = random.Below(100);
  if (kind < 5) {
    name = std::string(kHandles[random.Below(kHandles.size())]);
  } else {
    name = std::string(kFirstNames[random.Below(kFirstNames.size())]);
    if (kind < 15) {
      name += ' ';
      name += static_cast<char>('A' + random.Below(26));
      name += '.';
    }
    name += ' ';
    name += kLastNames[random.Below(kLastNames.size())];
  }
  // 0 to 9 give capitals, 10 to 13 small letters, and the other 86 leave the name as it is.
  const std::uint64_t letterCase = random.Below(100);
  if (letterCase < 10) {
    name = Capitals(name);
  } else if (letterCase < 14) {
    name = SmallLetters(name);
  }
  // One byte is one character in code page 437, so the cut cannot split a letter.
  if (name.size() > 30) name.resize(30);
  return name;
}

double SampleAmount(SampleRandom& random) {
  // One amount in five is zero, and it returns after a single draw.
  if (random.Below(5) == 0) return 0;
  // Log-uniform from 1 KB to 8 GB, in whole bytes.
  const double unit = static_cast<double>(random.Next() >> 11) / 9007199254740992.0;  // [0, 1)
  // An exponent from 0 up to 23 makes each doubling equally likely: a unit of 0.5 gives 2^11.5,
  // about 2896 KB, so half the nonzero amounts lie below roughly 2.8 MB.
  const double kilobytes = std::pow(2.0, unit * 23.0);
  return std::floor(kilobytes * 1024.0 + static_cast<double>(random.Below(1024)));
}

SampleUser MakeSampleUser(SampleRandom& random) {
  SampleUser user;
  user.name = SampleUserName(random);
  // Upload comes before download in separate statements, which fixes the order of the draws.
  user.uploadBytes = SampleAmount(random);
  user.downloadBytes = SampleAmount(random);
  return user;
}

SampleUserList::SampleUserList(std::uint64_t seed, std::uint64_t count, SampleUser caller)
    : random_(seed), count_(count), caller_(std::move(caller)) {
  // A generator of its own picks the place, so random_ still starts at the seed and the names do
  // not depend on the count.
  SampleRandom placeRandom(seed ^ 0x5EEDCA11E4ULL);
  // Below divides by its bound, so an empty list must not call it.
  callerAt_ = count > 0 ? placeRandom.Below(count) : 0;
}

bool SampleUserList::Next(SampleUser& user) {
  if (next_ == count_) return false;
  // A user is drawn even at the caller's place and then overwritten, which keeps the users after
  // it the same wherever the caller sits.
  user = MakeSampleUser(random_);
  if (next_ == callerAt_) user = caller_;
  ++next_;
  return true;
}
