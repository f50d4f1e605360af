#include "platform/real_disk.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(RealDisk, Placeholder) {}

}  // namespace
}  // namespace platform
