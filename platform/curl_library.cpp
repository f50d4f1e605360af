#include "platform/curl_library.h"

#include <dlfcn.h>

#include <type_traits>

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
template <class Visit>
void EachFunction(TCurlLibrary& lib, Visit visit) {
  visit(lib.GlobalInit, "curl_global_init");
  visit(lib.GlobalCleanup, "curl_global_cleanup");
  visit(lib.Free, "curl_free");
  visit(lib.Url, "curl_url");
  visit(lib.UrlCleanup, "curl_url_cleanup");
  visit(lib.UrlSet, "curl_url_set");
  visit(lib.UrlGet, "curl_url_get");
  visit(lib.EasyInit, "curl_easy_init");
  visit(lib.EasyCleanup, "curl_easy_cleanup");
  visit(lib.EasySetopt, "curl_easy_setopt");
  visit(lib.EasyGetinfo, "curl_easy_getinfo");
  visit(lib.EasyStrerror, "curl_easy_strerror");
  visit(lib.MultiInit, "curl_multi_init");
  visit(lib.MultiCleanup, "curl_multi_cleanup");
  visit(lib.MultiAddHandle, "curl_multi_add_handle");
  visit(lib.MultiRemoveHandle, "curl_multi_remove_handle");
  visit(lib.MultiPerform, "curl_multi_perform");
  visit(lib.MultiPoll, "curl_multi_poll");
  visit(lib.MultiInfoRead, "curl_multi_info_read");
}

TCurlLibrary Unloaded(std::string why) {
  TCurlLibrary lib;
  EachFunction(lib, [](auto& slot, const char*) { slot = &TStub<std::remove_reference_t<decltype(slot)>>::Call; });
  lib.Missing = std::move(why) + " (the package libcurl4 has it)";
  return lib;
}

}  // namespace

TCurlLibrary LoadCurl(const char* soname) {
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    return Unloaded(std::string("libcurl could not be loaded: ") + (why ? why : soname));
  }
  TCurlLibrary lib;
  const char* absent = nullptr;
  EachFunction(lib, [&](auto& slot, const char* name) {
    void* symbol = ::dlsym(handle, name);
    if (!symbol && !absent) absent = name;
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(symbol);
  });
  if (absent) {
    ::dlclose(handle);
    return Unloaded(std::string("libcurl could not be loaded: ") + soname + " has no " + absent);
  }
  return lib;
}

const TCurlLibrary& Curl() {
  static const TCurlLibrary lib = LoadCurl("libcurl.so.4");
  return lib;
}

}  // namespace platform
