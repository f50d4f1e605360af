#include "src/prometheus/probe.h"

#include <unordered_map>

#include "logging/progress.h"
#include "src/prometheus/probe_text.h"
#include "utils/catalog.h"

namespace prometheus {

namespace {

TVerdict Silent(std::string why) { return platform::Fail({platform::ErrorKind::Command, "", "", std::move(why)}); }

}  // namespace

platform::TResult<std::vector<TVerdict>> ProbeTargets(const std::vector<std::string>& targets,
                                                      platform::TPlatform& host) {
  using platform::ErrorKind;
  std::vector<TVerdict> verdicts(targets.size());
  if (targets.empty()) return verdicts;

  std::vector<std::string> urls;
  std::unordered_map<std::string, size_t> index;
  for (size_t i = 0; i < targets.size(); ++i) {
    urls.push_back(MetricsUrl(targets[i]));
    index.emplace(urls.back(), i);
  }
  const std::string prefix = "/tmp/tmp";
  TRY_VALUE(const std::string list,
            host.Changes.MakeTempFile(prefix).As(ErrorKind::WriteFile, T("making temp file"), prefix + ".*"));
  TRY(host.Changes.Write(list, ProbeList(urls)).As(ErrorKind::WriteFile, T("making file"), list));

  // A target without a line of its own (curl missing, or killed) did not answer either.
  std::vector<bool> heard(targets.size(), false);
  size_t probed = 0, answering = 0;
  logging::TProgress progress;
  const auto show = [&] {
    progress.Show(T("probing") + ": " + std::to_string(probed) + "/" + std::to_string(targets.size()) + ", " +
                  T("answering") + ": " + std::to_string(answering));
  };
  show();
  const auto ran = host.Commands.QueryLines(curl::Probe(list), [&](std::string_view line) {
    const auto answer = ProbeAnswer(line);
    if (!answer) return;
    const auto found = index.find(answer->Url);
    if (found == index.end() || heard[found->second]) return;
    heard[found->second] = true;
    ++probed;
    if (answer->ExitCode == 0) {
      ++answering;
    } else {
      verdicts[found->second] = Silent("exit status " + std::to_string(answer->ExitCode));
    }
    show();
  });
  for (size_t i = 0; i < targets.size(); ++i) {
    if (!heard[i]) verdicts[i] = Silent(ran ? "no answer" : ran.error().Why);
  }
  return verdicts;
}

}  // namespace prometheus
