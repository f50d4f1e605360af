#include "src/prometheus/config_verification.h"

#include <algorithm>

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

// What becomes of the node the path leads to: grown by added, or shrunk by the cut indices.
struct TChange {
  const YAML::Node* Added = nullptr;
  const std::vector<size_t>* Cut = nullptr;
};

bool SamePairs(const TPairs& want, const TPairs& got, TBudget& budget) {
  if (want.size() != got.size()) return false;
  for (size_t i = 0; i < want.size(); ++i) {
    if (!Same(want[i].first, got[i].first, budget) || !Same(want[i].second, got[i].second, budget)) return false;
  }
  return true;
}

bool SameItems(const std::vector<YAML::Node>& want, const std::vector<YAML::Node>& got, TBudget& budget) {
  if (want.size() != got.size()) return false;
  for (size_t i = 0; i < want.size(); ++i) {
    if (!Same(want[i], got[i], budget)) return false;
  }
  return true;
}

// Whether now is the block list of the items of was (a list, or empty) followed (or, at First,
// preceded) by those of added; or, where added is a map, the block map of was's entries followed by added's.
bool Extends(const YAML::Node& was, const YAML::Node& now, const YAML::Node& added, TBudget& budget) {
  if (now.Style() != YAML::EmitterStyle::Block) return false;
  if (added.IsMap()) {
    if (!now.IsMap()) return false;
    TPairs want = Pairs(was);
    for (const auto& pair : added) want.emplace_back(pair.first, pair.second);
    return SamePairs(want, Pairs(now), budget);
  }
  if (!now.IsSequence()) return false;
  std::vector<YAML::Node> want = Items(was);
  const std::vector<YAML::Node> fresh = Items(added);
  want.insert(budget.At == TAt::First ? want.begin() : want.end(), fresh.begin(), fresh.end());
  return SameItems(want, Items(now), budget);
}

// Whether now is what was holds (a list or a map) without the items (entries) at the indices:
// nothing left may read as null.
bool Shrinks(const YAML::Node& was, const YAML::Node& now, const std::vector<size_t>& cut, TBudget& budget) {
  const auto kept = [&](size_t i) { return std::find(cut.begin(), cut.end(), i) == cut.end(); };
  if (was.IsMap()) {
    TPairs want;
    const TPairs all = Pairs(was);
    for (size_t i = 0; i < all.size(); ++i) {
      if (kept(i)) want.push_back(all[i]);
    }
    if (now.IsNull()) return want.empty();
    return now.IsMap() && SamePairs(want, Pairs(now), budget);
  }
  std::vector<YAML::Node> want;
  const std::vector<YAML::Node> all = Items(was);
  for (size_t i = 0; i < all.size(); ++i) {
    if (kept(i)) want.push_back(all[i]);
  }
  if (now.IsNull()) return want.empty();
  return now.IsSequence() && SameItems(want, Items(now), budget);
}

bool SameBut(const YAML::Node& was, const YAML::Node& now, const TPath& path, size_t i, const TChange& change,
             TBudget& budget);

// Below step i, which descends into the first item of a list when it says so.
bool SameBelow(const YAML::Node& was, const YAML::Node& now, const TPath& path, size_t i, const TChange& change,
               TBudget& budget) {
  if (!path[i].FirstItem) return SameBut(was, now, path, i + 1, change, budget);
  if (!now.IsSequence() || now.size() == 0) return false;
  if (was.IsNull() || (was.IsSequence() && was.size() == 0)) {
    return now.size() == 1 && SameBut(YAML::Node(), now[0], path, i + 1, change, budget);
  }
  if (!was.IsSequence() || was.size() != now.size()) return false;
  if (!SameBut(was[0], now[0], path, i + 1, change, budget)) return false;
  for (size_t k = 1; k < was.size(); ++k) {
    if (!Same(was[k], now[k], budget)) return false;
  }
  return true;
}

// Whether now is was with the items of added at the end of the list at path (from step i on),
// made where it was missing, and nothing else changed.
bool SameBut(const YAML::Node& was, const YAML::Node& now, const TPath& path, size_t i, const TChange& change,
             TBudget& budget) {
  if (i == path.size()) {
    return change.Added ? Extends(was, now, *change.Added, budget) : Shrinks(was, now, *change.Cut, budget);
  }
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
      if (!SameBelow(before[k].second, after[k].second, path, i, change, budget)) return false;
    } else if (!Same(before[k].second, after[k].second, budget)) {
      return false;
    }
  }
  if (had) return after.size() == before.size();
  return after.size() == before.size() + 1 && after.back().first.IsScalar() && after.back().first.Scalar() == key &&
         change.Added && SameBelow(YAML::Node(), after.back().second, path, i, change, budget);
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
  const bool map = !path.empty() && path.back().Map;
  if (!added || (map ? !added->IsMap() : !added->IsSequence()) || added->size() != entries.size()) {
    return Refusal(ErrorKind::WriteFile, map ? "the new entries are not map entries" : "the new items are not list items");
  }
  const auto after = Parse(text);
  const std::string misplaced = std::string("the new items would not land as the ") +
                                (at == TAt::First ? "first" : "last") + " items of " +
                                (path.empty() ? std::string("the list") : path.back().Key);
  if (!after) return Refusal(ErrorKind::WriteFile, misplaced);
  TBudget budget;
  budget.At = at;
  const bool same = SameBut(before, *after, path, 0, TChange{&*added, nullptr}, budget);
  if (budget.Exhausted) {
    return Refusal(ErrorKind::WriteFile, "the configuration is too large or too deep to check the new items in it");
  }
  if (!same) return Refusal(ErrorKind::WriteFile, misplaced);
  return {};
}

platform::TResult<> VerifyCut(const YAML::Node& before, const std::string& text, const TPath& path,
                              const std::vector<size_t>& cut) {
  using platform::ErrorKind;
  const std::string where = path.empty() ? std::string("the list") : path.back().Key;
  const auto after = Parse(text);
  if (!after) return Refusal(ErrorKind::WriteFile, "taking items out of " + where + " would break the text");
  TBudget budget;
  const bool same = SameBut(before, *after, path, 0, TChange{nullptr, &cut}, budget);
  if (budget.Exhausted) return Refusal(ErrorKind::WriteFile, "the text is too large or too deep to check it");
  if (!same) return Refusal(ErrorKind::WriteFile, "taking items out of " + where + " would change more than them");
  return {};
}


}  // namespace prometheus
