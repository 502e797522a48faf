/*
 * Reads a file's bytes unchanged; a failed open leaves the stream without characters, giving an
 * empty string.
 */
#include "tests/support/file_text.h"

#include <fstream>
#include <iterator>

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
