#include "src/prometheus/alertmanager_config.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <optional>

#include "src/prometheus/alertmanager_receivers.h"
#include "src/prometheus/config_insertion.h"
#include "src/prometheus/config_layout.h"
#include "src/prometheus/config_verification.h"
#include "utils/checksum.h"
#include "utils/text.h"

namespace prometheus {

using platform::ErrorKind;
using platform::TResult;

namespace {

const TPath kReceivers = {{"receivers"}};
const TPath kRoutes = {{"route"}, {"routes"}};

bool IsToolReceiver(const std::string& name) { return name == kToolReceiver || name == kHeartbeatReceiver; }

bool IsToolReceiverItem(const YAML::Node& item) { return IsToolReceiver(ScalarOf(item, "name")); }
bool IsToolRouteItem(const YAML::Node& item) { return IsToolReceiver(ScalarOf(item, "receiver")); }

// The items of the root route's child routes and of the receivers.
std::vector<YAML::Node> RouteItemsOf(const YAML::Node& root) {
  const auto route = ValueOf(root, "route");
  if (!route) return {};
  const auto routes = ValueOf(*route, "routes");
  return routes ? Items(*routes) : std::vector<YAML::Node>{};
}

std::vector<YAML::Node> ReceiverItemsOf(const YAML::Node& root) {
  const auto receivers = ValueOf(root, "receivers");
  return receivers ? Items(*receivers) : std::vector<YAML::Node>{};
}

struct TRange {
  size_t Begin = 0, End = 0;
};

// The text of a block list item written as the tool writes its items ("- key: ..." on the dash's
// line): from the start of that line through its last line of content, each more indented than
// the dash; blank and comment lines after it belong to what follows.
std::optional<TRange> ItemRange(const TLayout& t, const YAML::Node& item) {
  if (!item.IsMap() || item.Style() != YAML::EmitterStyle::Block || item.size() == 0) return std::nullopt;
  const size_t at = t.Offset(item.begin()->first.Mark());
  const size_t line = t.LineOf(at);
  const std::string_view head = t.Text.substr(t.Lines[line].Begin, at - t.Lines[line].Begin);
  const size_t dash = head.find_first_not_of(' ');
  if (dash == std::string_view::npos || head[dash] != '-' || head.find_first_not_of(' ', dash + 1) != std::string_view::npos)
    return std::nullopt;
  size_t last = line;
  for (size_t i = line + 1; i < t.Lines.size(); ++i) {
    const std::string_view words = utils::TrimBlanks(t.Line(i));
    if (words.empty() || words.starts_with('#')) continue;
    if (t.Indent(i) <= dash) break;
    last = i;
  }
  return TRange{t.Lines[line].Begin, t.Lines[last].Next};
}

// The ranges of the items that keep says are the tool's.
TResult<std::vector<TRange>> ToolRanges(const TLayout& t, const std::vector<YAML::Node>& items,
                                        bool (*tool)(const YAML::Node&), const char* list) {
  std::vector<TRange> ranges;
  for (const YAML::Node& item : items) {
    if (!tool(item)) continue;
    const auto range = ItemRange(t, item);
    if (!range) return Refusal(ErrorKind::WriteFile, std::string("an item of ") + list + " that names the tool's receiver is not a block map");
    ranges.push_back(*range);
  }
  return ranges;
}

// A "routes:" key left without items, the last key of the root route and written alone on its
// line, as the placing makes it: its line.
std::optional<TRange> EmptiedRoutesKey(const std::string& text, const YAML::Node& root) {
  const auto route = ValueOf(root, "route");
  if (!route || !route->IsMap() || route->size() == 0) return std::nullopt;
  auto last = route->begin();
  for (auto it = route->begin(); it != route->end(); ++it) last = it;
  if (!last->first.IsScalar() || last->first.Scalar() != "routes" || !last->second.IsNull()) return std::nullopt;
  const TLayout t(text);
  const size_t line = t.LineOf(t.Offset(last->first.Mark()));
  std::string_view words = t.Line(line);
  while (!words.empty() && IsBlank(words.back())) words.remove_suffix(1);
  if (words.substr(words.find_first_not_of(' ')) != "routes:") return std::nullopt;
  return TRange{t.Lines[line].Begin, t.Lines[line].Next};
}

std::string Erased(std::string text, std::vector<TRange> ranges) {
  std::sort(ranges.begin(), ranges.end(), [](const TRange& a, const TRange& b) { return a.Begin > b.Begin; });
  for (const TRange& r : ranges) text.erase(r.Begin, r.End - r.Begin);
  return text;
}

// text without the routes key its last route left empty, where the placing made it.
TResult<std::string> WithoutEmptiedRoutesKey(std::string text) {
  TRY_VALUE(const YAML::Node root, Parse(text));
  if (!RouteItemsOf(root).empty()) return text;
  if (const auto key = EmptiedRoutesKey(text, root)) return Erased(std::move(text), {*key});
  return text;
}

// The items of a list that keep does not call the tool's.
std::vector<YAML::Node> Others(const std::vector<YAML::Node>& items, bool (*tool)(const YAML::Node&)) {
  std::vector<YAML::Node> others;
  for (const YAML::Node& item : items)
    if (!tool(item)) others.push_back(item);
  return others;
}

bool SameItems(const std::vector<YAML::Node>& a, const std::vector<YAML::Node>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!SameNodes(a[i], b[i])) return false;
  return true;
}

// Whether after is before without the tool's items and nothing else changed (the routes key may
// go with its last item).
bool SameWithout(const YAML::Node& before, const YAML::Node& after) {
  if (!before.IsMap() || !after.IsMap() || before.size() != after.size()) return false;
  for (auto b = before.begin(), a = after.begin(); b != before.end(); ++b, ++a) {
    if (!SameNodes(b->first, a->first)) return false;
    const std::string key = b->first.IsScalar() ? b->first.Scalar() : "";
    if (key == "receivers") {
      if (!SameItems(Others(Items(b->second), IsToolReceiverItem), Items(a->second))) return false;
    } else if (key == "route") {
      for (const auto& pair : b->second) {
        const std::string name = pair.first.IsScalar() ? pair.first.Scalar() : "";
        const auto now = ValueOf(a->second, name);
        if (name == "routes") {
          if (!SameItems(Others(Items(pair.second), IsToolRouteItem), now ? Items(*now) : std::vector<YAML::Node>{}))
            return false;
        } else if (!now || !SameNodes(pair.second, *now)) {
          return false;
        }
      }
    } else if (!SameNodes(b->second, a->second)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool IsPackageExample(const std::string& text) { return utils::Md5Hex({text}) == kPackageExampleMd5; }

TResult<std::string> WithoutToolPart(const std::string& config) {
  TRY_VALUE(const YAML::Node root, Parse(config));
  const TLayout t(config);
  TRY_VALUE(std::vector<TRange> ranges, ToolRanges(t, ReceiverItemsOf(root), IsToolReceiverItem, "receivers"));
  TRY_VALUE(const std::vector<TRange> routes, ToolRanges(t, RouteItemsOf(root), IsToolRouteItem, "routes"));
  if (ranges.empty() && routes.empty()) return config;
  ranges.insert(ranges.end(), routes.begin(), routes.end());
  std::string out = Erased(config, ranges);
  if (!routes.empty()) {
    TRY_VALUE(out, WithoutEmptiedRoutesKey(std::move(out)));
  }
  TRY_VALUE(const YAML::Node after, Parse(out));
  if (!SameWithout(root, after)) return Refusal(ErrorKind::WriteFile, "the tool's receivers and routes cannot be taken out as text");
  return out;
}

TResult<std::string> WithToolPart(const std::string& config, const TToolPart& part) {
  TRY_VALUE(const std::string base, WithoutToolPart(config));
  TRY_VALUE(const YAML::Node root, Parse(base));
  const auto route = ValueOf(root, "route");
  if (!root.IsMap() || !route || !route->IsMap()) return Refusal(ErrorKind::WriteFile, "the configuration has no route map");
  TRY_VALUE(const std::string received, Place(root, base, kReceivers, part.Receivers));
  TRY(Verify(root, received, kReceivers, part.Receivers));
  TRY_VALUE(const YAML::Node middle, Parse(received));
  TRY_VALUE(std::string out, Place(middle, received, kRoutes, part.Routes, TAt::First));
  TRY(Verify(middle, out, kRoutes, part.Routes, TAt::First));
  return out;
}

bool HasToolRoutes(const std::string& config) {
  const auto root = Parse(config);
  if (!root) return false;
  const std::vector<YAML::Node> routes = RouteItemsOf(*root);
  return std::any_of(routes.begin(), routes.end(),
                     [](const YAML::Node& item) { return ScalarOf(item, "receiver") == kHeartbeatReceiver; });
}

}  // namespace prometheus
