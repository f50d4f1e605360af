#include "src/sections.h"

#include <utility>

#include "src/grafana/health.h"
#include "src/grafana/option_checks.h"
#include "src/grafana/section.h"
#include "src/nodeexporter/health.h"
#include "src/nodeexporter/section.h"
#include "src/prometheus/health.h"
#include "src/prometheus/option_checks.h"
#include "src/prometheus/scale_option_checks.h"
#include "src/prometheus/section.h"

namespace {

using platform::TPlatform;

// A section's checked settings as the plan carries them.
template <typename T>
platform::TResult<std::any> AsSettings(platform::TResult<T> checked) {
  if (!checked) return platform::Fail(std::move(checked.error()));
  return std::any(std::move(*checked));
}

}  // namespace

// NOLINTNEXTLINE(readability-function-size): the table itself, one entry per section.
std::span<const TSectionEntry> Sections() {
  static const TSectionEntry sections[] = {
      {
          .Name = nodeexporter::kSectionName,
          .Letter = 'n',
          .ConfigurePrograms = {},
          .CheckOptions = nullptr,
          .CheckUnusedOptions = nullptr,
          .CheckStatusOptions = nullptr,
          .Configure = [](const TSectionArgs&, TPlatform& host) { return nodeexporter::ConfigureNodeExporter(host); },
          .Unconfigure = [](const TSectionArgs&, TPlatform& host) { return nodeexporter::UnconfigureNodeExporter(host); },
          // -p, where the scan looks for exporters, is also where this host's own one answers.
          .Health = [](status::TStatusHost& host, const TOptions& options) {
            return nodeexporter::NodeExporterHealth(host, options.Prometheus.Port);
          },
      },
      {
          .Name = prometheus::kSectionName,
          .Letter = 'p',
          // Without curl every probe would fail, and each host would be skipped without a word.
          .ConfigurePrograms = {{"nmap", "nmap"}, {"curl", "curl"}},
          .CheckOptions = [](const TOptions& options, Mode mode, platform::TDisk& disk) {
            return AsSettings(prometheus::CheckOptions(options.Prometheus, mode, disk));
          },
          .CheckUnusedOptions = [](const TOptions& options) -> platform::TResult<> {
            TRY(prometheus::RefuseNotifyOptions(options.Prometheus));
            return prometheus::RefuseScaleOptions(options.Prometheus);
          },
          .CheckStatusOptions = [](const TOptions& options) {
            return prometheus::CheckStatusOptions(options.Prometheus);
          },
          .Configure = [](const TSectionArgs& args, TPlatform& host) {
            return prometheus::ConfigurePrometheus(std::any_cast<const prometheus::TSettings&>(args.Settings), host);
          },
          .Unconfigure = [](const TSectionArgs&, TPlatform& host) { return prometheus::UnconfigurePrometheus(host); },
          .Health = [](status::TStatusHost& host, const TOptions&) { return prometheus::PrometheusHealth(host); },
      },
      {
          .Name = grafana::kSectionName,
          .Letter = 'g',
          // The assets are unpacked with tar and xz, the catalogue dashboard fetched with curl and
          // merged with jq.
          .ConfigurePrograms = {{"tar", "tar"}, {"xz", "xz-utils"}, {"curl", "curl"}, {"jq", "jq"}},
          .CheckOptions = [](const TOptions& options, Mode mode, platform::TDisk&) {
            return AsSettings(grafana::CheckOptions(options.Grafana, mode));
          },
          .CheckUnusedOptions = [](const TOptions& options) { return grafana::RefuseOptions(options.Grafana); },
          .CheckStatusOptions = nullptr,
          .Configure = [](const TSectionArgs& args, TPlatform& host) {
            const auto* settings = std::any_cast<grafana::TSettings>(&args.Settings);
            return grafana::ConfigureGrafana(args.Title, settings ? *settings : grafana::TSettings{}, host);
          },
          .Unconfigure = [](const TSectionArgs&, TPlatform& host) { return grafana::UnconfigureGrafana(host); },
          .Health = [](status::TStatusHost& host, const TOptions&) { return grafana::GrafanaHealth(host); },
      },
  };
  return sections;
}

const TSectionEntry* FindSection(std::string_view name) {
  for (const TSectionEntry& section : Sections()) {
    if (section.Name == name) return &section;
  }
  return nullptr;
}

std::string SectionChoices() {
  std::string choices;
  for (const TSectionEntry& section : Sections()) {
    choices += (choices.empty() ? "" : "|") + std::string(1, section.Letter);
    // A name that starts with its letter is shown as the letter and the rest in brackets.
    choices += section.Name.front() == section.Letter ? "[" + std::string(section.Name.substr(1)) + "]"
                                                      : "|" + std::string(section.Name);
  }
  return choices;
}
