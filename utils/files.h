#pragma once
// Whole-file writes that never leave a half-written target, and the host utilities.
#include <sys/types.h>

#include <string>
#include <utility>

#include "utils/error.h"

// Writes content + "\n" as the whole file (new files 0666 less umask).
Error MakeFile(const std::string& path, const std::string& content);
// Adds content + "\n" at the end of the file (new files 0644 less umask).
Error AppendFile(const std::string& path, const std::string& content);
// Copies source over destination, making missing parents with 0700.
Error CopyFile(const std::string& source, const std::string& destination);
// Makes path and every missing directory above it with mode (less the umask), like mkdir -p.
Error MakeDirAll(const std::string& path, mode_t mode);
// Reads the whole file into out.
Error ReadFile(const std::string& path, std::string& out);
// prefix + "." + 12 random lower-case hex digits; nothing is created.
std::string MkTmpName(const std::string& prefix);
// First non-loopback IPv4 interface address, or "" and "not found interfaces".
std::pair<std::string, Error> ResolveHostIp();
