#include "src/grafana/read_into.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace std::string_literals;

namespace {

namespace fs = std::filesystem;

TEST(ReadInto, WholeFilesThroughOneBuffer) {
  const fs::path dir = fs::temp_directory_path() / ("read-into-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string big(300000, 'x'), small = "a\0b\n"s;
  std::ofstream(dir / "big") << big;
  std::ofstream(dir / "small") << small;
  std::ofstream(dir / "empty");

  std::string buffer = "stale";
  ASSERT_FALSE(gfweb::ReadInto((dir / "big").string(), buffer));
  EXPECT_EQ(buffer, big);
  const char* memory = buffer.data();
  ASSERT_FALSE(gfweb::ReadInto((dir / "small").string(), buffer));
  EXPECT_EQ(buffer, small);
  ASSERT_FALSE(gfweb::ReadInto((dir / "big").string(), buffer));
  EXPECT_EQ(buffer, big);
  EXPECT_EQ(buffer.data(), memory);  // no new memory once the largest has been read
  ASSERT_FALSE(gfweb::ReadInto((dir / "empty").string(), buffer));
  EXPECT_EQ(buffer, "");
  // Files whose size stat does not know are read to their end all the same.
  ASSERT_FALSE(gfweb::ReadInto("/proc/self/status", buffer));
  EXPECT_NE(buffer.find("Name:"), std::string::npos);
  EXPECT_NE(buffer.find("VmRSS:"), std::string::npos);

  const Error missing = gfweb::ReadInto((dir / "absent").string(), buffer);
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->find((dir / "absent").string()), std::string::npos);
  EXPECT_TRUE(gfweb::ReadInto(dir.string(), buffer));  // a directory cannot be read
  fs::remove_all(dir);
}

}  // namespace
