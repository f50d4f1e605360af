#include "utils/catalog.h"

#include <gettext-po.h>
#include <sys/stat.h>

#include <csetjmp>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "utils/gettext_po_library.h"

namespace {

using Entries = std::unordered_map<std::string, std::string>;

// One domain's catalogues, one per language that has a file, in the order of LANG.
using DomainCatalogue = std::vector<Entries>;

struct Catalogue {
  std::string dir;
  std::vector<std::string> languages;
  std::string activeDomain;
  std::map<std::string, DomainCatalogue> loaded;
};

Catalogue& State() {
  static Catalogue catalogue;
  return catalogue;
}

// "ru_RU.UTF-8:de" -> {"ru_RU", "de"}; "C" and "POSIX" ask for untranslated text.
std::vector<std::string> Languages(const std::string& lang) {
  std::vector<std::string> out;
  std::string::size_type start = 0;
  while (start <= lang.size()) {
    std::string::size_type end = lang.find(':', start);
    if (end == std::string::npos) end = lang.size();
    std::string name = lang.substr(start, end - start);
    name = name.substr(0, name.find_first_of(".@"));
    if (!name.empty() && name != "C" && name != "POSIX") out.push_back(name);
    start = end + 1;
  }
  return out;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The catalogue file of one language: .po in the four places first, then .mo in the same four.
std::optional<std::string> FindFile(const std::string& dir, const std::string& language,
                                    const std::string& domain) {
  const std::string shortName = language.substr(0, language.find('_'));
  const std::string places[] = {
      dir + "/" + language + "/LC_MESSAGES/",
      dir + "/" + shortName + "/LC_MESSAGES/",
      dir + "/" + language + "/",
      dir + "/" + shortName + "/",
  };
  for (const char* extension : {".po", ".mo"})
    for (const std::string& place : places) {
      std::string path = place + domain + extension;
      if (Exists(path)) return path;
    }
  return std::nullopt;
}

// libgettextpo wants its fatal-error callback never to return; a malformed file must not end
// the process, so the callback jumps back to the reader. Only plain C frames lie in between.
std::jmp_buf poEscape;
bool poFailed = false;

void PoError(int severity, po_message_t, const char*, size_t, size_t, int, const char*) {
  if (severity == PO_SEVERITY_WARNING) return;
  poFailed = true;
  if (severity == PO_SEVERITY_FATAL_ERROR) std::longjmp(poEscape, 1);
}

void PoError2(int severity, po_message_t, const char*, size_t, size_t, int, const char*,
              po_message_t, const char*, size_t, size_t, int, const char*) {
  PoError(severity, nullptr, nullptr, 0, 0, 0, nullptr);
}

// Kept free of objects with destructors because of the jump.
po_file_t ReadPo(const utils::TGettextPoLibrary& po, const char* path) {
  static const po_xerror_handler handler = {PoError, PoError2};
  poFailed = false;
  if (setjmp(poEscape) != 0) return nullptr;
  po_file_t file = po.FileRead(path, &handler);
  if (poFailed && file != nullptr) {
    po.FileFree(file);
    return nullptr;
  }
  return file;
}

// Entries the gettext tools would use: no header, no fuzzy, obsolete, context-bound or
// untranslated ones; a plural entry answers with its first form. Without libgettextpo a .po
// file is read as one that cannot be parsed: its language stays untranslated.
Entries LoadPo(const std::string& path) {
  Entries entries;
  const utils::TGettextPoLibrary& po = utils::GettextPo();
  if (!po.Missing.empty()) return entries;
  po_file_t file = ReadPo(po, path.c_str());
  if (file == nullptr) return entries;
  po_message_iterator_t it = po.MessageIterator(file, nullptr);
  while (po_message_t message = po.NextMessage(it)) {
    const char* id = po.MessageMsgid(message);
    if (id == nullptr || *id == '\0') continue;
    if (po.MessageIsObsolete(message) || po.MessageIsFuzzy(message)) continue;
    if (po.MessageMsgctxt(message) != nullptr) continue;
    const char* text = po.MessageMsgidPlural(message) != nullptr
                           ? po.MessageMsgstrPlural(message, 0)
                           : po.MessageMsgstr(message);
    if (text == nullptr || *text == '\0') continue;
    entries.emplace(id, text);
  }
  po.MessageIteratorFree(it);
  po.FileFree(file);
  return entries;
}

// Compiled catalogue: magic, revision, count, offset of the originals table, offset of the
// translations table; each table holds (length, offset) pairs.
Entries LoadMo(const std::string& path) {
  Entries entries;
  std::ifstream in(path, std::ios::binary);
  if (!in) return entries;
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() < 20) return entries;

  auto word = [&](size_t at, bool swap) -> std::optional<uint32_t> {
    if (at > data.size() || data.size() - at < 4) return std::nullopt;
    const auto* b = reinterpret_cast<const unsigned char*>(data.data() + at);
    if (swap) return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    return uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
  };
  bool swap = false;
  if (*word(0, false) != 0x950412deu) {
    if (*word(0, true) != 0x950412deu) return entries;
    swap = true;
  }
  auto count = word(8, swap), originals = word(12, swap), translations = word(16, swap);
  if (!count || !originals || !translations) return entries;

  auto text = [&](uint32_t table, uint32_t index) -> std::optional<std::string_view> {
    auto length = word(size_t(table) + size_t(index) * 8, swap);
    auto offset = word(size_t(table) + size_t(index) * 8 + 4, swap);
    if (!length || !offset || *offset > data.size() || data.size() - *offset < *length)
      return std::nullopt;
    return std::string_view(data).substr(*offset, *length);
  };
  for (uint32_t i = 0; i < *count; ++i) {
    auto original = text(*originals, i);
    auto translation = text(*translations, i);
    if (!original || !translation) break;
    if (original->find('\x04') != std::string_view::npos) continue;  // bound to a context
    std::string_view id = original->substr(0, original->find('\0'));  // plural: singular id
    std::string_view value = translation->substr(0, translation->find('\0'));
    if (id.empty() || value.empty()) continue;
    entries.emplace(std::string(id), std::string(value));
  }
  return entries;
}

const DomainCatalogue& Load(Catalogue& state, const std::string& domain) {
  auto found = state.loaded.find(domain);
  if (found != state.loaded.end()) return found->second;
  DomainCatalogue catalogues;
  for (const std::string& language : state.languages) {
    std::optional<std::string> path = FindFile(state.dir, language, domain);
    if (!path) continue;
    const bool isPo = path->size() >= 3 && path->compare(path->size() - 3, 3, ".po") == 0;
    catalogues.push_back(isPo ? LoadPo(*path) : LoadMo(*path));
  }
  return state.loaded.emplace(domain, std::move(catalogues)).first->second;
}

}  // namespace

namespace utils {

void SetupCatalog(const std::string& dir, const std::string& lang, const std::string& domain) {
  Catalogue& state = State();
  state.dir = dir;
  state.languages = Languages(lang);
  state.activeDomain = domain;
  state.loaded.clear();
}

std::string Gettext(const std::string& id) {
  if (id.empty()) return id;
  Catalogue& state = State();
  for (const Entries& entries : Load(state, state.activeDomain)) {
    auto found = entries.find(id);
    if (found != entries.end()) return found->second;
  }
  return id;
}

std::string ActiveDomain() { return State().activeDomain; }

void SetActiveDomain(const std::string& domain) { State().activeDomain = domain; }

}  // namespace utils
