#pragma once
// The text side of probing a node and naming its job.
#include <set>
#include <string>

namespace prometheus {

// True when address stands in the black list text as a whole address, not as part of a
// longer one (a listed 192.168.1.10 does not cover 192.168.1.1).
bool BlackListed(const std::string& blackList, const std::string& address);

// The curl command that asks the node's metrics page, with a one-second limit.
std::string ProbeCommand(const std::string& target);

// "node_" + the address's last number, unless a job of that name is taken; then a name
// made of the whole address ("node_10_0_1_5"), with a counter if even that is taken.
std::string JobNameFor(const std::string& address, const std::set<std::string>& taken);

}  // namespace prometheus
