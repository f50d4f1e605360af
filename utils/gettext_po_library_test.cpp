#include "utils/gettext_po_library.h"

#include <gtest/gtest.h>

#include <string>

namespace utils {
namespace {

TEST(GettextPoLibrary, DebiansLibraryLoads) {
  const TGettextPoLibrary& po = GettextPo();
  EXPECT_EQ(po.Missing, "");
  EXPECT_NE(po.FileRead, nullptr);
  EXPECT_NE(po.MessageIsFuzzy, nullptr);
  EXPECT_EQ(&GettextPo(), &po);  // loaded once for the process
}

// A library that is not there, or not libgettextpo: no function, and the reason.
TEST(GettextPoLibrary, UnusableLibraryHasNoFunctionsAndSaysWhy) {
  const std::pair<const char*, const char*> cases[] = {
      {"libtavi-no-such-gettextpo.so.0", "libtavi-no-such-gettextpo.so.0: cannot open shared object file"},
      {"libc.so.6", "libc.so.6 has no po_file_read_v3"},
  };
  for (const auto& [soname, why] : cases) {
    SCOPED_TRACE(soname);
    const TGettextPoLibrary po = LoadGettextPo(soname);
    EXPECT_EQ(po.Missing.rfind("libgettextpo could not be loaded: ", 0), 0u) << po.Missing;
    EXPECT_NE(po.Missing.find(why), std::string::npos) << po.Missing;
    EXPECT_NE(po.Missing.find("libgettextpo0"), std::string::npos) << po.Missing;
    EXPECT_EQ(po.FileRead, nullptr);
    EXPECT_EQ(po.FileFree, nullptr);
    EXPECT_EQ(po.MessageIsFuzzy, nullptr);
  }
}

}  // namespace
}  // namespace utils
