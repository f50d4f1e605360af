#pragma once
// Message catalogue of the gettext kind: domains, .po before .mo, ids without entry unchanged.
#include <string>

namespace utils {

// Sets the locale directory, the language (the LANG value) and the active domain.
void SetupCatalog(const std::string& dir, const std::string& lang, const std::string& domain);
// Translation of id in the active domain, or id itself.
std::string Gettext(const std::string& id);
std::string ActiveDomain();
void SetActiveDomain(const std::string& domain);

}  // namespace utils

// Short form used by every section.
inline std::string T(const std::string& id) { return utils::Gettext(id); }

// Marks an id where it is built, away from its T call, so that extraction finds it.
constexpr const char* N_(const char* id) { return id; }

// Translation of a format id with one "%s" ("read %s file"), filled with value. The catalogue
// is outside input, so it is filled by substitution, never by printf; a translation that lost
// its "%s" gets the value after it, so the value is never lost.
inline std::string Tf(const std::string& id, const std::string& value) {
  std::string format = T(id);
  const auto at = format.find("%s");
  if (at == std::string::npos) return format + " " + value;
  return format.replace(at, 2, value);
}

// The same with two values, filled in order; a value is never searched for "%s" itself.
inline std::string Tf(const std::string& id, const std::string& first, const std::string& second) {
  std::string format = T(id);
  const auto at = format.find("%s");
  if (at == std::string::npos) return format + " " + first + " " + second;
  format.replace(at, 2, first);
  const auto next = format.find("%s", at + first.size());
  if (next == std::string::npos) return format + " " + second;
  return format.replace(next, 2, second);
}
