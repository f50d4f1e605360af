#pragma once
// How an option check refuses a value: exit 2, one line naming the option, the value and what
// the option takes.
#include <string>

#include "platform/error.h"

// what: why the value is refused ("not a port from 1 to 65535"); where: the option ("-p") or the
// line of the file that holds the value; accepted: what the option may be, when the reason does
// not say it.
std::unexpected<platform::TError> Refused(const std::string& what, const std::string& where, const std::string& value,
                                          const std::string& accepted = "");
