#include "host/runtime/did_you_mean.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace gh {
namespace {

// Edits (insert, delete, replace, swap two neighbours) from a to b.
size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                          d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string did_you_mean(const std::string& typed, const std::vector<std::string>& known) {
  // Long input is not a typo of a word; and the table is bounded by that.
  if (typed.empty() || typed.size() > 64) return "";
  const std::string t = lower(typed);
  const std::string* best = nullptr;
  size_t best_score = SIZE_MAX;
  for (const std::string& k : known) {
    const std::string word = lower(k);
    size_t score = edit_distance(t, word);
    // What was typed is part of the name ("airspeed" in "indicated_airspeed").
    const std::string core = t.substr(std::min(t.find_first_not_of('-'), t.size()));
    if (core.size() >= 3 && word.find(core) != std::string::npos) score = std::min(score, size_t(1));
    const size_t allowed = std::max<size_t>(1, std::min(t.size(), word.size()) / 3);
    if (score <= allowed && score < best_score) {
      best = &k;
      best_score = score;
    }
  }
  return best ? " (did you mean '" + *best + "'?)" : "";
}

}  // namespace gh
