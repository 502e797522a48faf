#pragma once
// The two megabyte figures of a user, made by the thread that reads a user
// base's piece and kept in the piece's digest, and taken from there into
// the entry the list builder gets. Each digest keeps them as the upload
// figure's bytes followed by the download figure's, with their lengths
// where its own layout puts them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lister/megabyte_text.h"
#include "lister/user_files.h"

// Writes both figures from `at` (which has kLongestMegabyteFigure +
// kMegabyteFigureRoom bytes of room) and their lengths; gives the end of
// the second.
inline char* MakeFigures(double upload, double download, char* at, std::uint8_t& uploadLength,
                         std::uint8_t& downloadLength) {
  char* const uploadEnd = PutMegabytes(upload, at);
  char* const downloadEnd = PutMegabytes(download, uploadEnd);
  uploadLength = static_cast<std::uint8_t>(uploadEnd - at);
  downloadLength = static_cast<std::uint8_t>(downloadEnd - uploadEnd);
  return downloadEnd;
}

// Takes the figures from `figures` into `entry`, each in a block of a whole
// figure buffer (the digest leaves the room); gives the byte after them.
inline const std::uint8_t* TakeMadeFigures(const std::uint8_t* figures, std::uint8_t uploadLength,
                                           std::uint8_t downloadLength, UserEntry& entry) {
  // Lengths the digest itself wrote; held to a figure's room all the same.
  const std::size_t up = std::min<std::size_t>(uploadLength, kLongestMegabyteFigure);
  const std::size_t down = std::min<std::size_t>(downloadLength, kLongestMegabyteFigure);
  std::memcpy(entry.uploadFigure.data(), figures, sizeof(MegabyteBuffer));
  std::memcpy(entry.downloadFigure.data(), figures + up, sizeof(MegabyteBuffer));
  entry.uploadFigureLength = static_cast<std::uint8_t>(up);
  entry.downloadFigureLength = static_cast<std::uint8_t>(down);
  entry.figuresMade = true;
  return figures + up + down;
}
