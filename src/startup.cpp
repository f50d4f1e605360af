#include "src/startup.h"

#include <algorithm>
#include <cctype>
#include <vector>

std::string LastComponent(const std::string& invocation) {
  auto slash = invocation.rfind('/');
  return slash == std::string::npos ? invocation : invocation.substr(slash + 1);
}

std::string ProgramName(const std::string& invocation) {
  std::string name = LastComponent(invocation);
  auto dot = name.rfind('.');
  if (dot != std::string::npos) {
    // The extension is taken out where it first occurs, which is not always the end.
    std::string ext = name.substr(dot);
    name.erase(name.find(ext), ext.size());
  }
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name;
}

std::string VersionBanner(const std::string& program, const std::string& version) {
  return program + ", версия " + version + "\n" +
         "Разработчики Tavi Linux, https://tavi-linux.example.org\n" +
         "Программа предназначена для дополнительного конфигурирования подсистемы мониторинга Tavi";
}

std::string Title() {
  const std::string distribution = "Tavi Linux";
  return "Monitoring System " + distribution.substr(0, distribution.find(' '));
}

std::string DefaultNetwork(const std::string& host_ip) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    auto dot = host_ip.find('.', start);
    parts.push_back(host_ip.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (parts.size() < 3 || host_ip.empty()) return "";
  return parts[0] + "." + parts[1] + "." + parts[2] + ".0/24";
}

std::string Language(const char* lang_env) { return lang_env ? std::string(lang_env) : "en_US"; }
