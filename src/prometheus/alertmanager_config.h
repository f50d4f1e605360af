#pragma once
// The tool's part in Alertmanager's configuration file, as text: placed into a file of the
// administrator's so that every byte of theirs stays (yaml-cpp reads it, the text is placed, and
// the result is read back before it is used), and taken out again by -u p. A form that cannot be
// extended as text is exit 9, nothing written.
#include <string>
#include <vector>

#include "platform/error.h"

namespace prometheus {

// dpkg's checksum of the package's example configuration, as Debian 12 ships it.
inline constexpr char kPackageExampleMd5[] = "2a24929f4650dcef3e68993d6740eab0";

// Whether text is the package's example, unchanged.
bool IsPackageExample(const std::string& text);

// What the tool adds: receivers as the last items of receivers, routes as the first child routes
// of the root route (list items, two-blank item indentation).
struct TToolPart {
  std::vector<std::string> Receivers;
  std::vector<std::string> Routes;
};

// config with the tool's part, after any earlier part of the tool's was taken out: a second run
// with the same part gives the same text.
platform::TResult<std::string> WithToolPart(const std::string& config, const TToolPart& part);

// config without the tool's part: the receivers named for the tool, and the root route's child
// routes that send to them. A routes key that the placing made is taken with its last item; a
// text without the tool's part stays as it is.
platform::TResult<std::string> WithoutToolPart(const std::string& config);

// Whether config holds the tool's routes: the watchdog goes nowhere else.
bool HasToolRoutes(const std::string& config);

}  // namespace prometheus
