// Prints the rule file in English, for the build's promtool checks and rule unit tests.
#include <iostream>

#include "src/prometheus/alert_rules_text.h"

int main() {
  std::cout << prometheus::AlertRulesText([](const std::string& id) { return id; }, true);
  return std::cout.good() ? 0 : 1;
}
