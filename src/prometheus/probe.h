#pragma once
// The node probe: each new host's metrics page is asked for while the scan goes on. A host is
// probed as soon as it is added, by one curl at a time (at most 64 transfers at once, a second
// each), which takes every host added while the one before it ran; so the probes end about when
// the scan does, and never more than one curl's transfers run at once.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/error.h"
#include "platform/platform.h"

namespace prometheus {

// Whether a target answered within a second (any HTTP answer, an error page too), or why not.
using TVerdict = platform::TResult<>;

class TProbes {
 public:
  explicit TProbes(platform::TPlatform& host) : host_(host) {}

  // target ("10.0.0.5:9100") is probed by the next curl; one added before is not probed again.
  void Add(const std::string& target);
  // Without waiting: takes what the running curl wrote; where none runs, starts the next one
  // with the targets that wait. Fails where the next curl's list cannot be written.
  platform::TResult<> Look();
  // Waits until every target added has its verdict; shown is called as verdicts come.
  platform::TResult<> Finish(const std::function<void()>& shown);

  // The verdict of a target that was added and probed.
  const TVerdict& Of(const std::string& target) const { return verdicts_.at(target); }
  size_t Added() const { return verdicts_.size(); }
  size_t Probed() const { return probed_; }
  size_t Answering() const { return answering_; }

 private:
  platform::TResult<> Start();
  void Take(std::string_view line);
  void Ended(const platform::TResult<std::string>& ran);

  platform::TPlatform& host_;
  std::vector<std::string> waiting_;
  std::unique_ptr<platform::TQueryBeside> running_;
  std::vector<std::string> inFlight_;  // the running curl's targets
  std::string list_;                   // and its list file
  std::unordered_map<std::string, TVerdict> verdicts_;  // by target; a success until heard otherwise
  std::unordered_map<std::string, std::string> targetOf_;  // URL of the running curl -> target
  size_t probed_ = 0, answering_ = 0;
};

}  // namespace prometheus
