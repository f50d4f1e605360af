#include "platform/curl_library.h"

#include <type_traits>

#include "utils/shared_library.h"

namespace platform {

namespace {

// What a function answers while the library is missing: no handle, or an error code.
template <class R>
R Failure() {
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_same_v<R, const char*>) {
    return "libcurl is not loaded";
  } else if constexpr (std::is_pointer_v<R>) {
    return nullptr;
  } else if constexpr (std::is_same_v<R, CURLcode>) {
    return CURLE_FAILED_INIT;
  } else if constexpr (std::is_same_v<R, CURLMcode>) {
    return CURLM_INTERNAL_ERROR;
  } else {
    static_assert(std::is_same_v<R, CURLUcode>, "a failure value for this result type");
    return CURLUE_OUT_OF_MEMORY;
  }
}

template <class F>
struct TStub;
template <class R, class... A>
struct TStub<R (*)(A...)> {
  static R Call(A...) { return Failure<R>(); }
};
template <class R, class... A>
struct TStub<R (*)(A..., ...)> {
  static R Call(A..., ...) { return Failure<R>(); }
};

// Every function of the table with its name in the library.
template <class Bind>
void EachFunction(TCurlLibrary& lib, Bind bind) {
  bind(lib.GlobalInit, "curl_global_init");
  bind(lib.GlobalCleanup, "curl_global_cleanup");
  bind(lib.Free, "curl_free");
  bind(lib.Url, "curl_url");
  bind(lib.UrlCleanup, "curl_url_cleanup");
  bind(lib.UrlSet, "curl_url_set");
  bind(lib.UrlGet, "curl_url_get");
  bind(lib.EasyInit, "curl_easy_init");
  bind(lib.EasyCleanup, "curl_easy_cleanup");
  bind(lib.EasySetopt, "curl_easy_setopt");
  bind(lib.EasyGetinfo, "curl_easy_getinfo");
  bind(lib.EasyStrerror, "curl_easy_strerror");
  bind(lib.EasyPause, "curl_easy_pause");
  bind(lib.MultiInit, "curl_multi_init");
  bind(lib.MultiCleanup, "curl_multi_cleanup");
  bind(lib.MultiAddHandle, "curl_multi_add_handle");
  bind(lib.MultiRemoveHandle, "curl_multi_remove_handle");
  bind(lib.MultiPerform, "curl_multi_perform");
  bind(lib.MultiPoll, "curl_multi_poll");
  bind(lib.MultiInfoRead, "curl_multi_info_read");
  bind(lib.SlistAppend, "curl_slist_append");
  bind(lib.SlistFreeAll, "curl_slist_free_all");
}

}  // namespace

TCurlLibrary LoadCurl(const char* soname) {
  TCurlLibrary lib;
  const std::string why = utils::LoadFunctions(soname, [&](auto bind) { EachFunction(lib, bind); });
  if (why.empty()) return lib;
  // Every function a stand-in that fails, so that no caller calls through a null pointer.
  EachFunction(lib, [](auto& slot, const char*) { slot = &TStub<std::remove_reference_t<decltype(slot)>>::Call; });
  lib.Missing = "libcurl could not be loaded: " + why + " (the package libcurl4 has it)";
  return lib;
}

const TCurlLibrary& Curl() {
  static const TCurlLibrary lib = LoadCurl("libcurl.so.4");
  return lib;
}

}  // namespace platform
