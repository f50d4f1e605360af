#pragma once
// Values fixed at start-up: program name, banner, title, default scan network, language.
#include <string>

#include "utils/catalog.h"

// Last path component, its extension's first occurrence removed, lower-cased.
std::string ProgramName(const std::string& invocation);
// Last path component exactly as typed: the catalogue domain.
std::string LastComponent(const std::string& invocation);
std::string VersionBanner(const std::string& program, const std::string& version);
// "Monitoring System " + the first word of the distribution name.
std::string Title();
// The title as a catalogue id, for extraction; Title() builds this very text.
inline constexpr const char* kTitleId = N_("Monitoring System Tavi");
// The host's /24 network, e.g. 192.168.1.0/24; empty when there is no usable address,
// so that no scan ever targets a network the host does not belong to.
std::string DefaultNetwork(const std::string& host_ip);
// LANG when set (even empty), else "en_US".
std::string Language(const char* lang_env);
