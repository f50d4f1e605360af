#pragma once
// libcurl, loaded the first time a run asks a service. Linked, it and the two dozen libraries it
// pulls in (TLS, Kerberos, LDAP, ...) cost every run several milliseconds at start, though only
// -status asks anything; loaded on use, a run that asks nothing maps none of them.
#include <curl/curl.h>

#include <string>

namespace platform {

// libcurl's functions in use. Where the library cannot be loaded, each fails as libcurl's own
// do when nothing can be set up (handles are null, codes are errors), and Missing says why.
struct TCurlLibrary {
  decltype(&curl_global_init) GlobalInit;
  decltype(&curl_global_cleanup) GlobalCleanup;
  decltype(&curl_free) Free;
  decltype(&curl_url) Url;
  decltype(&curl_url_cleanup) UrlCleanup;
  decltype(&curl_url_set) UrlSet;
  decltype(&curl_url_get) UrlGet;
  decltype(&curl_easy_init) EasyInit;
  decltype(&curl_easy_cleanup) EasyCleanup;
  decltype(&curl_easy_setopt) EasySetopt;
  decltype(&curl_easy_getinfo) EasyGetinfo;
  decltype(&curl_easy_strerror) EasyStrerror;
  decltype(&curl_easy_pause) EasyPause;
  decltype(&curl_multi_init) MultiInit;
  decltype(&curl_multi_cleanup) MultiCleanup;
  decltype(&curl_multi_add_handle) MultiAddHandle;
  decltype(&curl_multi_remove_handle) MultiRemoveHandle;
  decltype(&curl_multi_perform) MultiPerform;
  decltype(&curl_multi_poll) MultiPoll;
  decltype(&curl_multi_info_read) MultiInfoRead;
  decltype(&curl_slist_append) SlistAppend;
  decltype(&curl_slist_free_all) SlistFreeAll;

  // Empty once loaded; otherwise the reason, naming the library and the package that has it.
  std::string Missing;
};

// The table of the library file soname (looked up as the dynamic linker looks up any library).
// The library stays loaded for the life of the process.
TCurlLibrary LoadCurl(const char* soname);

// The process's table of Debian's libcurl.so.4, loaded on first use.
const TCurlLibrary& Curl();

}  // namespace platform
