#include "src/prometheus/probe.h"

#include "src/prometheus/probe_text.h"
#include "utils/catalog.h"

namespace prometheus {

using platform::ErrorKind;
using platform::TResult;

namespace {

TVerdict Silent(std::string why) { return platform::Fail({ErrorKind::Command, "", "", std::move(why)}); }

}  // namespace

void TProbes::Add(const std::string& target) {
  if (verdicts_.emplace(target, TVerdict{}).second) waiting_.push_back(target);
}

TResult<> TProbes::Start() {
  const std::string prefix = "/tmp/tmp";
  TRY_VALUE(list_, host_.Changes.MakeTempFile(prefix).As(ErrorKind::WriteFile, T("making temp file"), prefix + ".*"));
  std::vector<std::string> urls;
  for (const std::string& target : waiting_) {
    urls.push_back(MetricsUrl(target));
    targetOf_.emplace(urls.back(), target);
  }
  TRY(host_.Changes.Write(list_, ProbeList(urls)).As(ErrorKind::WriteFile, T("making file"), list_));
  inFlight_ = std::move(waiting_);
  waiting_.clear();
  running_ = host_.Commands.StartQuery(curl::Probe(list_));
  return {};
}

void TProbes::Take(std::string_view line) {
  const auto answer = ProbeAnswer(line);
  if (!answer) return;
  const auto found = targetOf_.find(answer->Url);
  if (found == targetOf_.end()) return;
  const std::string target = found->second;
  targetOf_.erase(found);  // a second line for the same URL counts once
  ++probed_;
  if (answer->ExitCode == 0) {
    ++answering_;
  } else {
    verdicts_[target] = Silent("exit status " + std::to_string(answer->ExitCode));
  }
}

void TProbes::Ended(const TResult<std::string>& ran) {
  // A target without a line of its own (curl missing, or killed) did not answer either.
  for (const std::string& target : inFlight_) {
    if (!targetOf_.erase(MetricsUrl(target))) continue;
    ++probed_;
    verdicts_[target] = Silent(ran ? "no answer" : ran.error().Why);
  }
  inFlight_.clear();
  running_.reset();
  // The list served its curl; one that cannot go now goes with the run's temporaries.
  std::ignore = host_.Changes.RemoveAll(list_);
}

TResult<> TProbes::Look() {
  const auto take = [this](std::string_view line) { Take(line); };
  if (running_ && running_->Look(take)) Ended(running_->Wait(take));
  if (!running_ && !waiting_.empty()) TRY(Start());
  return {};
}

TResult<> TProbes::Finish(const std::function<void()>& shown) {
  const auto take = [&](std::string_view line) {
    Take(line);
    shown();
  };
  for (;;) {
    TRY(Look());
    if (!running_) return {};
    Ended(running_->Wait(take));
    shown();
  }
}

}  // namespace prometheus
