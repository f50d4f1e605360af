#include "src/prometheus/start_flags.h"

namespace prometheus {

std::vector<std::string> FlagValues(const std::vector<std::string>& argv, std::string_view name) {
  std::vector<std::string> values;
  for (size_t i = 1; i < argv.size() && argv[i] != "--"; ++i) {
    const std::string& word = argv[i];
    if (word == name) {
      // The next word is the value, whatever it looks like.
      if (i + 1 < argv.size()) values.push_back(argv[++i]);
    } else if (word.size() > name.size() && word.starts_with(name) && word[name.size()] == '=') {
      values.push_back(word.substr(name.size() + 1));
    }
  }
  return values;
}

std::vector<std::string> FlagsStartingWith(const std::vector<std::string>& argv, std::string_view prefix) {
  std::vector<std::string> flags;
  for (size_t i = 1; i < argv.size() && argv[i] != "--"; ++i) {
    if (argv[i].starts_with(prefix)) flags.push_back(argv[i]);
  }
  return flags;
}

}  // namespace prometheus
