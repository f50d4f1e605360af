#include "utils/shared_library.h"

#include <dlfcn.h>

namespace utils {

std::expected<void*, std::string> OpenLibrary(const char* soname) {
  void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library) return library;
  const char* why = ::dlerror();
  return std::unexpected(why ? std::string(why) : std::string(soname) + ": cannot be loaded");
}

void* FindFunction(void* library, const char* name) { return ::dlsym(library, name); }

void CloseLibrary(void* library) { ::dlclose(library); }

}  // namespace utils
