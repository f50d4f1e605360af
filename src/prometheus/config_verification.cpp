#include "src/prometheus/config_verification.h"

namespace prometheus {

namespace {

struct TBudget {
  long Nodes = 5'000'000;  // an alias-multiplied document is not walked for ever
  bool Exhausted = false;
  TAt At = TAt::Last;  // where the new items go
};

bool Same(const YAML::Node& a, const YAML::Node& b, TBudget& budget, int depth = 0) {
  // An anchor may hold an alias of itself; no configuration nests this deep.
  if (--budget.Nodes < 0 || depth > 200) {
    budget.Exhausted = true;
    return false;
  }
  if (a.Type() != b.Type() || a.Tag() != b.Tag()) return false;
  if (a.IsScalar()) return a.Scalar() == b.Scalar();
  if (a.IsSequence() || a.IsMap()) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
      if (a.IsSequence() ? !Same(*i, *j, budget, depth + 1)
                         : !Same(i->first, j->first, budget, depth + 1) || !Same(i->second, j->second, budget, depth + 1)) {
        return false;
      }
    }
  }
  return true;
}

using TPairs = std::vector<std::pair<YAML::Node, YAML::Node>>;

TPairs Pairs(const YAML::Node& map) {
  TPairs pairs;
  if (map.IsMap()) {
    for (const auto& pair : map) pairs.emplace_back(pair.first, pair.second);
  }
  return pairs;
}

// Whether now is the block list of the items of was (a list, or empty) followed (or, at First,
// preceded) by those of added.
bool Extends(const YAML::Node& was, const YAML::Node& now, const YAML::Node& added, TBudget& budget) {
  if (!now.IsSequence() || now.Style() != YAML::EmitterStyle::Block) return false;
  std::vector<YAML::Node> want = Items(was), got = Items(now);
  std::vector<YAML::Node> fresh = Items(added);
  want.insert(budget.At == TAt::First ? want.begin() : want.end(), fresh.begin(), fresh.end());
  if (want.size() != got.size()) return false;
  for (size_t i = 0; i < want.size(); ++i) {
    if (!Same(want[i], got[i], budget)) return false;
  }
  return true;
}

bool SameBut(const YAML::Node& was, const YAML::Node& now, const TPath& path, size_t i, const YAML::Node& added,
             TBudget& budget);

// Below step i, which descends into the first item of a list when it says so.
bool SameBelow(const YAML::Node& was, const YAML::Node& now, const TPath& path, size_t i, const YAML::Node& added,
               TBudget& budget) {
  if (!path[i].FirstItem) return SameBut(was, now, path, i + 1, added, budget);
  if (!now.IsSequence() || now.size() == 0) return false;
  if (was.IsNull() || (was.IsSequence() && was.size() == 0)) {
    return now.size() == 1 && SameBut(YAML::Node(), now[0], path, i + 1, added, budget);
  }
  if (!was.IsSequence() || was.size() != now.size()) return false;
  if (!SameBut(was[0], now[0], path, i + 1, added, budget)) return false;
  for (size_t k = 1; k < was.size(); ++k) {
    if (!Same(was[k], now[k], budget)) return false;
  }
  return true;
}

// Whether now is was with the items of added at the end of the list at path (from step i on),
// made where it was missing, and nothing else changed.
bool SameBut(const YAML::Node& was, const YAML::Node& now, const TPath& path, size_t i, const YAML::Node& added,
             TBudget& budget) {
  if (i == path.size()) return Extends(was, now, added, budget);
  if (!now.IsMap() || now.Style() != YAML::EmitterStyle::Block) return false;
  if (!was.IsNull() && !was.IsMap()) return false;
  const std::string& key = path[i].Key;
  const TPairs before = Pairs(was), after = Pairs(now);
  bool had = false;
  if (after.size() < before.size()) return false;
  for (size_t k = 0; k < before.size(); ++k) {
    if (!Same(before[k].first, after[k].first, budget)) return false;
    if (before[k].first.IsScalar() && before[k].first.Scalar() == key) {
      had = true;
      if (!SameBelow(before[k].second, after[k].second, path, i, added, budget)) return false;
    } else if (!Same(before[k].second, after[k].second, budget)) {
      return false;
    }
  }
  if (had) return after.size() == before.size();
  return after.size() == before.size() + 1 && after.back().first.IsScalar() && after.back().first.Scalar() == key &&
         SameBelow(YAML::Node(), after.back().second, path, i, added, budget);
}

}  // namespace

bool SameNodes(const YAML::Node& a, const YAML::Node& b) {
  TBudget budget;
  return Same(a, b, budget);
}

platform::TResult<> Verify(const YAML::Node& before, const std::string& text, const TPath& path,
                           const std::vector<std::string>& entries, TAt at) {
  using platform::ErrorKind;
  std::string joined;
  for (const auto& entry : entries) joined += entry + "\n";
  const auto added = Parse(joined);
  if (!added || !added->IsSequence() || added->size() != entries.size()) {
    return Refusal(ErrorKind::WriteFile, "the new items are not list items");
  }
  const auto after = Parse(text);
  const std::string misplaced = std::string("the new items would not land as the ") +
                                (at == TAt::First ? "first" : "last") + " items of " + path.back().Key;
  if (!after) return Refusal(ErrorKind::WriteFile, misplaced);
  TBudget budget;
  budget.At = at;
  const bool same = SameBut(before, *after, path, 0, *added, budget);
  if (budget.Exhausted) {
    return Refusal(ErrorKind::WriteFile, "the configuration is too large or too deep to check the new items in it");
  }
  if (!same) return Refusal(ErrorKind::WriteFile, misplaced);
  return {};
}

}  // namespace prometheus
