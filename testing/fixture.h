#pragma once
// For the tests: the real-world files of tests/fixtures/ (their origin in its README).
#include <fstream>
#include <sstream>
#include <string>

namespace platform {

// The fixture at path below tests/fixtures/, whole; "" where it cannot be read.
inline std::string Fixture(const std::string& path) {
  std::ifstream in(std::string(TAVI_SOURCE_DIR) + "/tests/fixtures/" + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace platform
