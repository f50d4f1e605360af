#include "src/prometheus/probe.h"

#include <unordered_map>

#include "logging/progress.h"
#include "src/prometheus/probe_text.h"
#include "utils/catalog.h"

namespace prometheus {

TResult<std::vector<utils::Error>> ProbeTargets(const std::vector<std::string>& targets, platform::TPlatform& host) {
  std::vector<utils::Error> verdicts(targets.size(), std::nullopt);
  if (targets.empty()) return verdicts;

  std::vector<std::string> urls;
  std::unordered_map<std::string, size_t> index;
  for (size_t i = 0; i < targets.size(); ++i) {
    urls.push_back(MetricsUrl(targets[i]));
    index.emplace(urls.back(), i);
  }
  const std::string prefix = "/tmp/tmp";
  auto [list, madeErr] = host.Changes.MakeTempFile(prefix);
  TRY(ErrorCheck(madeErr, T("making temp file") + ": " + prefix + ".*", ExitCode::WriteFile));
  TRY(ErrorCheck(host.Changes.Write(list, ProbeList(urls)), T("making file") + ": " + list, ExitCode::WriteFile));

  // A target without a line of its own (curl missing, or killed) did not answer either.
  std::vector<bool> heard(targets.size(), false);
  size_t probed = 0, answering = 0;
  logging::TProgress progress;
  const auto show = [&] {
    progress.Show(T("probing") + ": " + std::to_string(probed) + "/" + std::to_string(targets.size()) + ", " +
                  T("answering") + ": " + std::to_string(answering));
  };
  show();
  const utils::Error curlErr = host.Commands.QueryLines(ProbeCommand(list), [&](std::string_view line) {
    const auto answer = ProbeAnswer(line);
    if (!answer) return;
    const auto found = index.find(answer->Url);
    if (found == index.end() || heard[found->second]) return;
    heard[found->second] = true;
    ++probed;
    if (answer->ExitCode == 0) {
      ++answering;
    } else {
      verdicts[found->second] = "exit status " + std::to_string(answer->ExitCode);
    }
    show();
  }).second;
  for (size_t i = 0; i < targets.size(); ++i) {
    if (!heard[i]) verdicts[i] = curlErr ? curlErr : utils::Error("no answer");
  }
  return verdicts;
}

}  // namespace prometheus
