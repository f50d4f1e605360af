#pragma once
// Command-line options: text and yes-or-no options with defaults and help texts.
#include <map>
#include <string>
#include <vector>

namespace utils {

class TOptionSet {
 public:
  // program names the set in the usage summary ("Usage of PROGRAM:"); empty gives "Usage:".
  explicit TOptionSet(std::string program = "") : program_(std::move(program)) {}

  void Text(const std::string& name, std::string* value, const std::string& def, const std::string& help);
  void Bool(const std::string& name, bool* value, bool def, const std::string& help);

  enum class Result { Ok, Help, Bad };
  // Parses args (without the program word). On Help or Bad the usage (and complaint) went to err.
  // Every argument must be an option or an option's value: any other word, also after "--", is
  // rejected as an unexpected argument.
  Result Parse(const std::vector<std::string>& args, std::string& err);
  std::string Usage(const std::string& program) const;

 private:
  struct Opt { std::string* text = nullptr; bool* flag = nullptr; std::string def; std::string help; };
  std::map<std::string, Opt> opts_;
  std::string program_;
};

}  // namespace utils
