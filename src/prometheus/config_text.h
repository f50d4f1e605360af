#pragma once
// Reading and extending the Prometheus configuration: the text is parsed as YAML to find where
// things are, and extended as text, so that every byte the administrator wrote (comments,
// layout, other blocks) stays as it was. Like Prometheus, only the first YAML document counts.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "src/prometheus/config_layout.h"

namespace prometheus {

// A target as "host:port" as the scan finds hosts: an IPv6 address without brackets, localhost as
// 127.0.0.1, the port as a number ("09100" is 9100); "host" where it has no port.
std::string TargetKey(const std::string& target);

// One scrape job as it is added: name and "address:port" target.
std::string JobEntry(const std::string& name, const std::string& target);

// Every static target of every job under scrape_configs as "host:port" ("host" where it has no
// port), the host without the brackets of an IPv6 address and "localhost" as "127.0.0.1": a
// host scraped on another port (Prometheus itself on localhost:9090) is no node found.
// Fails when the text is not YAML.
platform::TResult<std::set<std::string>> ScrapeTargets(const std::string& config);

// Every job_name of scrape_configs. Fails when the text is not YAML.
platform::TResult<std::set<std::string>> JobNames(const std::string& config);

// The whole new text with every entry (each as JobEntry makes it) appended in order as the
// last items of scrape_configs; the text keeps or gains a final newline. An empty or null
// scrape_configs becomes a block list; a text without it gets the block at the end of its
// document. With no entries the text comes back as it is.
// Fails, saying why, when the text is not YAML, or when the entries cannot be placed without
// rewriting the administrator's text (a flow list with items, an alias, a map).
platform::TResult<std::string> InsertJobEntries(const std::string& config, const std::vector<std::string>& entries);

// The whole new text with the entries as the last items of the list (or map) at path, placed and
// refused as InsertJobEntries places and refuses them.
platform::TResult<std::string> InsertAt(const std::string& config, const TPath& path,
                                        const std::vector<std::string>& entries);

// The rule_files item for path, as it is added.
std::string RuleFileEntry(const std::string& path);

// The text with path as the last item of rule_files, placed as InsertJobEntries places jobs
// (an empty or null key becomes a block list, a missing one is added at the end).
platform::TResult<std::string> InsertRuleFile(const std::string& config, const std::string& path);

// The text with an entry of its own for the Alertmanager at address (host:port), a static
// target over plain HTTP, as the last item of alerting's alertmanagers, each level made where it
// is missing or empty; refused like InsertJobEntries where a level is written in a form that
// cannot be extended as text. Never inside an entry of the administrator's, whose scheme, path
// prefix, TLS or authentication would be the Alertmanager's too.
platform::TResult<std::string> AddAlertmanager(const std::string& config, const std::string& address);

// The entries of rule_files as written. Fails when the text is not YAML.
platform::TResult<std::vector<std::string>> RuleFiles(const std::string& config);

// The text with rule_files holding paths instead, for a copy that promtool alone reads: the
// value's own layout and comments are not kept (check_text.cpp). Fails (exit 9) where the top
// level is not a block map that holds rule_files itself.
platform::TResult<std::string> WithRuleFiles(const std::string& config, const std::vector<std::string>& paths);

// Whether a plain entry of alerting's alertmanagers (plain HTTP; no path prefix, TLS,
// authentication, proxy, relabelling or discovery) lists address among its static targets, as
// AddAlertmanager would; localhost counts as 127.0.0.1. Fails when the text is not YAML.
platform::TResult<bool> NamesAlertmanager(const std::string& config, const std::string& address);

}  // namespace prometheus
