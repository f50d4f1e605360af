#include "src/startup.h"

#include <gtest/gtest.h>

namespace {

// The title is looked up whole in the catalogue: the id marked for extraction must be the text
// start-up builds, or the title would never be translated.
TEST(Title, IsItsMarkedCatalogueId) { EXPECT_EQ(Title(), kTitleId); }

}  // namespace
