#include "utils/catalog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace utils {
namespace {

class CatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "catalog-test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    fs::remove_all(dir);
    utils::SetupCatalog("", "", "");
  }

  // Writes a .po file below the locale dir (relative path without extension) and returns its path.
  fs::path WritePo(const std::string& relative, const std::string& body) {
    fs::path path = dir / (relative + ".po");
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                        << body;
    return path;
  }

  // Compiles body into a .mo file below the locale dir.
  void WriteMo(const std::string& relative, const std::string& body,
               const std::string& endianness = "little") {
    fs::path source = WritePo(relative + ".source", body);
    fs::path target = dir / (relative + ".mo");
    std::string option = "--endianness=" + endianness, out = target.string(),
                in = source.string();
    char* argv[] = {const_cast<char*>("msgfmt"), option.data(), const_cast<char*>("-o"),
                    out.data(), in.data(), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawnp(&pid, "msgfmt", nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "msgfmt " << in;
    fs::remove(source);
  }

  static std::string Entry(const std::string& id, const std::string& text) {
    return "msgid \"" + id + "\"\nmsgstr \"" + text + "\"\n\n";
  }

  fs::path dir;
};

// Each place holds its own translation; removing the winner reveals the next one in line.
TEST_F(CatalogTest, SearchOrderPoPlacesThenMoPlaces) {
  const std::vector<std::string> places = {
      "ru_RU/LC_MESSAGES/dom", "ru/LC_MESSAGES/dom", "ru_RU/dom", "ru/dom",
  };
  for (size_t i = 0; i < places.size(); ++i) {
    WritePo(places[i], Entry("hello", "po " + std::to_string(i)));
    WriteMo(places[i], Entry("hello", "mo " + std::to_string(i)));
  }
  std::vector<std::string> order;
  for (size_t i = 0; i < places.size(); ++i) order.push_back("po " + std::to_string(i));
  for (size_t i = 0; i < places.size(); ++i) order.push_back("mo " + std::to_string(i));

  for (const std::string& expected : order) {
    utils::SetupCatalog(dir.string(), "ru_RU.UTF-8", "dom");
    ASSERT_EQ(utils::Gettext("hello"), expected);
    const std::string index = expected.substr(3);
    const std::string extension = expected.substr(0, 2);
    fs::remove(dir / (places[std::stoul(index)] + "." + extension));
  }
  utils::SetupCatalog(dir.string(), "ru_RU.UTF-8", "dom");
  EXPECT_EQ(utils::Gettext("hello"), "hello");
}

TEST_F(CatalogTest, ExistingPoHidesMoEvenWithoutTheEntry) {
  WritePo("ru/LC_MESSAGES/dom", Entry("other", "другое"));
  WriteMo("ru_RU/LC_MESSAGES/dom", Entry("hello", "привет"));
  utils::SetupCatalog(dir.string(), "ru_RU", "dom");
  EXPECT_EQ(utils::Gettext("hello"), "hello");
  EXPECT_EQ(utils::Gettext("other"), "другое");
}

struct LangCase {
  std::string lang;
  std::string hello;
  std::string bye;
};

class CatalogLangTest : public CatalogTest, public ::testing::WithParamInterface<LangCase> {};

TEST_P(CatalogLangTest, LanguageList) {
  WritePo("ru/LC_MESSAGES/dom", Entry("hello", "привет") + Entry("bye", "пока"));
  WritePo("de/LC_MESSAGES/dom", Entry("bye", "tschüss"));
  WritePo("C/LC_MESSAGES/dom", Entry("hello", "c-hello"));
  utils::SetupCatalog(dir.string(), GetParam().lang, "dom");
  EXPECT_EQ(utils::Gettext("hello"), GetParam().hello);
  EXPECT_EQ(utils::Gettext("bye"), GetParam().bye);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, CatalogLangTest,
    ::testing::Values(LangCase{"ru_RU.UTF-8", "привет", "пока"},
                      LangCase{"ru_RU@latin", "привет", "пока"},
                      LangCase{"ru", "привет", "пока"},
                      LangCase{"de:ru", "привет", "tschüss"},
                      LangCase{"de_DE.UTF-8:ru_RU.UTF-8", "привет", "tschüss"},
                      LangCase{"ru:de", "привет", "пока"},
                      LangCase{"fr_FR", "hello", "bye"},
                      LangCase{"", "hello", "bye"},
                      LangCase{"C", "hello", "bye"},
                      LangCase{"en_US", "hello", "bye"}));

// The same entries read from .po and from .mo files of either byte order give the same answers.
class CatalogFormatTest : public CatalogTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(CatalogFormatTest, EntriesAsTheGettextToolsUseThem) {
  const std::string body =
      "msgid \"quote \\\"q\\\" tab\\t back\\\\slash\"\n"
      "msgstr \"кавычка «q» таб\\t\\\\\"\n\n"
      "msgid \"\"\n\"multi \"\n\"line\\n\"\n"
      "msgstr \"\"\n\"много\\n\"\n\"строк\\n\"\n\n"
      "#, fuzzy\nmsgid \"fuzzy one\"\nmsgstr \"нечёткий\"\n\n"
      "msgctxt \"menu\"\nmsgid \"open\"\nmsgstr \"открыть (меню)\"\n\n"
      "msgctxt \"menu\"\nmsgid \"close\"\nmsgstr \"закрыть (меню)\"\n\n"
      "msgid \"close\"\nmsgstr \"закрыть\"\n\n"
      "msgid \"file\"\nmsgid_plural \"files\"\nmsgstr[0] \"файл\"\nmsgstr[1] \"файла\"\n\n"
      "msgid \"untranslated\"\nmsgstr \"\"\n\n"
      "#~ msgid \"old\"\n#~ msgstr \"старый\"\n";
  const std::string& format = GetParam();
  if (format == "po")
    WritePo("ru/LC_MESSAGES/dom", body);
  else
    WriteMo("ru/LC_MESSAGES/dom", body, format == "mo-big" ? "big" : "little");
  utils::SetupCatalog(dir.string(), "ru_RU.UTF-8", "dom");

  EXPECT_EQ(utils::Gettext("quote \"q\" tab\t back\\slash"), "кавычка «q» таб\t\\");
  EXPECT_EQ(utils::Gettext("multi line\n"), "много\nстрок\n");
  EXPECT_EQ(utils::Gettext("fuzzy one"), "fuzzy one");
  EXPECT_EQ(utils::Gettext("open"), "open");
  EXPECT_EQ(utils::Gettext("close"), "закрыть");
  EXPECT_EQ(utils::Gettext("file"), "файл");
  EXPECT_EQ(utils::Gettext("files"), "files");
  EXPECT_EQ(utils::Gettext("untranslated"), "untranslated");
  EXPECT_EQ(utils::Gettext("old"), "old");
  EXPECT_EQ(utils::Gettext(""), "");
  EXPECT_EQ(utils::Gettext("not there"), "not there");
}

INSTANTIATE_TEST_SUITE_P(Formats, CatalogFormatTest,
                         ::testing::Values("po", "mo-little", "mo-big"));

TEST_F(CatalogTest, MalformedFilesAreNoCatalogue) {
  WritePo("ru/LC_MESSAGES/broken", "msgid \"a\"\nmsgstr \"б\"\n\nmsgid \"unterminated\nmsgstr\n");
  fs::create_directories(dir / "ru/LC_MESSAGES");
  std::ofstream(dir / "ru/LC_MESSAGES/junk.mo") << "this is not a compiled catalogue at all";
  std::ofstream(dir / "ru/LC_MESSAGES/short.mo") << "\xde\x12\x04\x95";
  WritePo("ru/LC_MESSAGES/good", Entry("a", "а"));

  for (const char* domain : {"broken", "junk", "short"}) {
    utils::SetupCatalog(dir.string(), "ru", domain);
    EXPECT_EQ(utils::Gettext("a"), "a") << domain;
  }
  // The parser still works after a failed read.
  utils::SetupCatalog(dir.string(), "ru", "good");
  EXPECT_EQ(utils::Gettext("a"), "а");
}

TEST_F(CatalogTest, DomainSwitching) {
  WritePo("ru/LC_MESSAGES/tavi", Entry("info", "инфо"));
  WriteMo("ru_RU/LC_MESSAGES/node-exporter-full", Entry("CPU busy", "ЦП занят"));
  utils::SetupCatalog(dir.string(), "ru_RU.UTF-8", "tavi");
  EXPECT_EQ(utils::ActiveDomain(), "tavi");
  EXPECT_EQ(utils::Gettext("CPU busy"), "CPU busy");

  const std::string own = utils::ActiveDomain();
  utils::SetActiveDomain("node-exporter-full");
  EXPECT_EQ(utils::ActiveDomain(), "node-exporter-full");
  EXPECT_EQ(utils::Gettext("CPU busy"), "ЦП занят");
  EXPECT_EQ(utils::Gettext("info"), "info");
  utils::SetActiveDomain(own);
  EXPECT_EQ(utils::Gettext("info"), "инфо");

  utils::SetActiveDomain("missing-domain");
  EXPECT_EQ(utils::Gettext("info"), "info");
}

TEST_F(CatalogTest, CatalogueIsReadOncePerSetup) {
  fs::path po = WritePo("ru/LC_MESSAGES/dom", Entry("hello", "привет"));
  utils::SetupCatalog(dir.string(), "ru", "dom");
  EXPECT_EQ(utils::Gettext("hello"), "привет");
  WritePo("ru/LC_MESSAGES/dom", Entry("hello", "здравствуй"));
  EXPECT_EQ(utils::Gettext("hello"), "привет");
  utils::SetupCatalog(dir.string(), "ru", "dom");
  EXPECT_EQ(utils::Gettext("hello"), "здравствуй");
}

// Two-value formats: the values go in order, a value that holds "%s" is not filled again, and
// a translation that lost a "%s" still shows every value.
TEST_F(CatalogTest, TwoValueFormats) {
  const std::string id = "%s is not installed (apt install %s)";
  const struct {
    std::string translation;
    std::string first;
    std::string want;
  } cases[] = {
      {"", "nmap", "nmap is not installed (apt install nmap-pkg)"},
      {"программа %s не установлена (apt install %s)", "nmap", "программа nmap не установлена (apt install nmap-pkg)"},
      {"", "a%sb", "a%sb is not installed (apt install nmap-pkg)"},
      {"нет %s", "nmap", "нет nmap nmap-pkg"},
      {"нет программы", "nmap", "нет программы nmap nmap-pkg"},
  };
  for (const auto& c : cases) {
    WritePo("ru/LC_MESSAGES/dom", c.translation.empty() ? "" : Entry(id, c.translation));
    utils::SetupCatalog(dir.string(), "ru", "dom");
    EXPECT_EQ(Tf(id, c.first, "nmap-pkg"), c.want) << c.translation;
  }
}

TEST(CatalogBeforeSetup, IdsComeBackUnchanged) {
  utils::SetupCatalog("", "", "");
  EXPECT_EQ(T("entering to section"), "entering to section");
}

}  // namespace
}  // namespace utils
