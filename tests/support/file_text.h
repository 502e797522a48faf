#pragma once
// A whole file as the tests compare it: its bytes as they stand on disk.

#include <string>

// The file's bytes; empty when it is missing or cannot be read (a test
// that must tell the two apart checks the file's existence itself).
std::string FileText(const std::string& path);
