// The hint after an unknown word, the same for every place a user names
// something: a command, an option, a host variable on the command line or
// in the live server's API.
#pragma once
#include <string>
#include <vector>

namespace gh {

// " (did you mean 'X'?)" for the known word closest to `typed` (a few
// letters apart, or holding what was typed), or "" when none is close.
std::string did_you_mean(const std::string& typed, const std::vector<std::string>& known);

}  // namespace gh
