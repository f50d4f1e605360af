#pragma once
// For the tests: a real-world input of tests/fixtures, as text.
#include <fstream>
#include <sstream>
#include <string>

namespace testing {

// The file name of tests/fixtures, whole; "" where it cannot be read.
inline std::string FixtureText(const std::string& name) {
  std::ostringstream text;
  text << std::ifstream(std::string(TAVI_SOURCE_DIR) + "/tests/fixtures/" + name).rdbuf();
  return text.str();
}

}  // namespace testing
