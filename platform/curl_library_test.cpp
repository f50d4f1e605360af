#include "platform/curl_library.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(CurlLibrary, DebiansLibraryLoadsAndWorks) {
  const TCurlLibrary& curl = Curl();
  ASSERT_EQ(curl.Missing, "");
  EXPECT_EQ(&Curl(), &curl);  // loaded once for the process
  CURLU* url = curl.Url();
  ASSERT_NE(url, nullptr);
  ASSERT_EQ(curl.UrlSet(url, CURLUPART_URL, "http://127.1:9090/x", 0), CURLUE_OK);
  char* host = nullptr;
  ASSERT_EQ(curl.UrlGet(url, CURLUPART_HOST, &host, 0), CURLUE_OK);
  EXPECT_EQ(std::string(host), "127.0.0.1");
  curl.Free(host);
  curl.UrlCleanup(url);
}

// A library that is not there, or not libcurl: every function fails as libcurl's own do when
// nothing can be set up, so no caller crashes, and Missing tells the administrator why.
TEST(CurlLibrary, UnusableLibraryFailsEveryCallAndSaysWhy) {
  const std::pair<const char*, const char*> cases[] = {
      {"libtavi-no-such-curl.so.4", "libtavi-no-such-curl.so.4: cannot open shared object file"},
      {"libc.so.6", "libc.so.6 has no curl_global_init"},
  };
  for (const auto& [soname, why] : cases) {
    SCOPED_TRACE(soname);
    const TCurlLibrary curl = LoadCurl(soname);
    EXPECT_EQ(curl.Missing.rfind("libcurl could not be loaded: ", 0), 0u) << curl.Missing;
    EXPECT_NE(curl.Missing.find(why), std::string::npos) << curl.Missing;
    EXPECT_NE(curl.Missing.find("libcurl4"), std::string::npos) << curl.Missing;

    EXPECT_NE(curl.GlobalInit(CURL_GLOBAL_DEFAULT), CURLE_OK);
    EXPECT_EQ(curl.Url(), nullptr);
    EXPECT_NE(curl.UrlSet(nullptr, CURLUPART_URL, "http://127.0.0.1/", 0), CURLUE_OK);
    EXPECT_EQ(curl.EasyInit(), nullptr);
    EXPECT_NE(curl.EasySetopt(nullptr, CURLOPT_URL, "http://127.0.0.1/"), CURLE_OK);
    EXPECT_NE(curl.EasyStrerror(CURLE_OK), nullptr);
    EXPECT_EQ(curl.MultiInit(), nullptr);
    EXPECT_NE(curl.MultiPoll(nullptr, nullptr, 0, 0, nullptr), CURLM_OK);
    int left = 0;
    EXPECT_EQ(curl.MultiInfoRead(nullptr, &left), nullptr);
    curl.EasyCleanup(nullptr);
    curl.GlobalCleanup();
  }
}

}  // namespace
}  // namespace platform
