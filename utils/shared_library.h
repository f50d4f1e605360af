#pragma once
// A table of a shared library's functions, filled when a run first needs them (dlopen), so that
// the runs that need none do not pay for loading the library at start.
#include <expected>
#include <string>
#include <type_traits>

namespace utils {

// The library soname, looked up as the dynamic linker looks up any library and kept loaded for
// the life of the process; or the loader's reason why not.
std::expected<void*, std::string> OpenLibrary(const char* soname);
void* FindFunction(void* library, const char* name);
void CloseLibrary(void* library);

// Fills every function of a table from the library soname: each(bind) calls bind(slot, name)
// for each function pointer of the table with its name in the library. Empty on success;
// otherwise why not (the library missing, or a function it lacks), every slot then null.
template <class Each>
std::string LoadFunctions(const char* soname, Each each) {
  const auto clear = [](auto& slot, const char*) { slot = nullptr; };
  const std::expected<void*, std::string> library = OpenLibrary(soname);
  if (!library) {
    each(clear);
    return library.error();
  }
  std::string absent;
  each([&](auto& slot, const char* name) {
    void* function = FindFunction(*library, name);
    if (!function && absent.empty()) absent = name;
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(function);
  });
  if (absent.empty()) return "";
  CloseLibrary(*library);
  each(clear);
  return std::string(soname) + " has no " + absent;
}

}  // namespace utils
