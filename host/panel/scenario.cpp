/*
 * Reads the scenario text format into a Scenario, answers what each variable's keyframes say at a
 * given time, and plays that into a HostEnvironment frame by frame. Parser handles one line at a
 * time, turning it into a duration, an event/fail/repair action or a set of keyframes, and throws
 * ScenarioError tagged with path and line. After reading, tracks and actions are stable-sorted by
 * time. value_at finds a variable's last keyframe at or before t and track_value holds or
 * interpolates from it. ScenarioPlayer::advance expects non-decreasing times and keeps its state
 * between calls: the last time, the last value written per variable, and the next action to fire.
 */
#include "host/panel/scenario.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "host/panel/text_fields.h"
#include "host/pe/file_check.h"
#include "host/runtime/module_text.h"
#include "host/runtime/host_variables.h"

namespace gh {
namespace {

// 4u << 20 is 4 MiB, the limit named in load_scenario's error message.
constexpr size_t max_scenario_file_size = 4u << 20;  // a flight of hours is far smaller

class Parser {
 public:
  explicit Parser(const std::string& path) : path_(path) {}

  // Every parse error goes through here, so each message starts with "path:line:" and has its
  // control characters removed.
  [[noreturn]] void fail(int line, const std::string& what) const {
    throw ScenarioError(without_control_characters(
        path_ + ":" + std::to_string(line) + ": " + what));
  }

  double number(const std::string& text, int line, const char* what) const {
    auto v = parse_number(text);
    if (!v) fail(line, std::string("bad ") + what + " '" + text + "'");
    return *v;
  }

  // A time or length in scenario seconds: finite, from 0 to a year.
  double seconds(const std::string& text, int line, const char* what) const {
    // 366 days is 31622400 seconds, the figure the error message states.
    constexpr double longest = 366.0 * 24 * 3600;
    const double v = number(text, line, what);
    if (!std::isfinite(v) || v > longest)
      fail(line, std::string(what) + " must be at most 31622400 seconds (a year)");
    if (v < 0) fail(line, std::string(what) + " must not be negative");
    return v;
  }

  uint32_t whole(const std::string& text, int line, const char* what) const {
    double v = number(text, line, what);
    // The bound is checked first so that the cast to uint64_t is in range; the round trip then
    // rejects fractions, e.g. "2.5" casts to 2, which differs from 2.5, so it fails.
    if (v < 0 || v > 4294967295.0 || v != static_cast<double>(
                                              static_cast<uint64_t>(v)))
      fail(line, std::string(what) + " must be a whole number from 0 to 4294967295");
    return static_cast<uint32_t>(v);
  }

  Scenario parse(const std::string& text) {
    Scenario s;
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    double last_time = 0;
    bool has_duration = false;
    // line counts every physical line, including blank and comment-only ones, so error line
    // numbers match the file.
    while (std::getline(in, raw)) {
      ++line;
      auto words = split_words(strip_comment(raw));
      if (words.empty()) continue;
      if (words[0] == "duration") {
        if (words.size() != 2) fail(line, "expected 'duration SECONDS'");
        s.duration = seconds(words[1], line, "duration");
        if (s.duration <= 0) fail(line, "duration must be greater than 0");
        has_duration = true;
        continue;
      }
      double t = seconds(words[0], line, "time");
      // Lines may come in any order, so the default duration is the largest time seen, e.g. lines
      // at 30 and 10 with no duration line give 30.
      last_time = std::max(last_time, t);
      if (words.size() < 2) fail(line, "nothing happens at this time");
      if (words[1] == "event") {
        if (words.size() < 3 || words.size() > 4)
          fail(line, "expected 'TIME event NUMBER [VALUE]'");
        ScenarioAction a{.kind = ScenarioAction::event, .time = t};
        a.number = whole(words[2], line, "event number");
        if (words.size() == 4) a.value = whole(words[3], line, "event value");
        s.actions.push_back(a);
      } else if (words[1] == "fail" || words[1] == "repair") {
        if (words.size() != 3) fail(line, "expected 'TIME " + words[1] + " KEY'");
        s.actions.push_back({.kind = words[1] == "fail" ? ScenarioAction::fail
                                                        : ScenarioAction::repair,
                             .time = t,
                             .number = whole(words[2], line, "failure key")});
      } else {
        // Any other second word starts one or more VAR=VALUE items, e.g. "0 61=0 mach=0" adds a
        // keyframe at time 0 to each of two tracks.
        for (size_t i = 1; i < words.size(); ++i) keyframe(s, words[i], t, line);
      }
    }
    if (!has_duration) s.duration = last_time;
    // A file with no duration line whose only times are 0 ends up here; line is then the file's
    // last line number.
    if (s.duration <= 0) fail(line, "the scenario has no length (add 'duration SECONDS')");
    // The sort is stable, so keyframes at one time keep their file order; value_at takes the last
    // of them, so the later line wins.
    for (auto& [var, frames] : s.tracks)
      std::stable_sort(frames.begin(), frames.end(),
                       [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    std::stable_sort(s.actions.begin(), s.actions.end(),
                     [](const ScenarioAction& a, const ScenarioAction& b) { return a.time < b.time; });
    return s;
  }

  void keyframe(Scenario& s, const std::string& item, double t, int line) const {
    auto eq = item.find('=');
    if (eq == std::string::npos || eq == 0)
      fail(line, "expected VAR=VALUE, VAR:=VALUE, 'event', 'fail' or 'repair' but found '" + item + "'");
    // eq is at least 1 here, so item[eq - 1] is valid; "speed_bug:=150" gives variable "speed_bug"
    // with step set and value 150.
    bool step = item[eq - 1] == ':';
    std::string var = item.substr(0, step ? eq - 1 : eq);
    auto var_number = parse_host_variable(var);
    if (!var_number) fail(line, "unknown variable '" + var + "' (a number or a name from 'gaugehost vars')");
    s.tracks[*var_number].push_back(
        {.time = t, .value = number(item.substr(eq + 1), line, "value"), .step = step});
  }

 private:
  std::string path_;
};

double track_value(const std::vector<Keyframe>& frames, size_t i, double t) {
  const Keyframe& a = frames[i];
  if (a.step || i + 1 == frames.size() || frames[i + 1].step) return a.value;
  const Keyframe& b = frames[i + 1];
  double f = (t - a.time) / (b.time - a.time);
  return a.value + (b.value - a.value) * f;
}

constexpr double clock_start_seconds = 7 * 3600 + 40 * 60;

}  // namespace

std::optional<double> Scenario::value_at(uint32_t var, double t) const {
  auto it = tracks.find(var);
  if (it == tracks.end()) return std::nullopt;
  const auto& frames = it->second;
  // The last keyframe at or before t (of several at one time, the last).
  auto after = std::upper_bound(frames.begin(), frames.end(), t,
                                [](double time, const Keyframe& k) { return time < k.time; });
  // t lies before the variable's first keyframe.
  if (after == frames.begin()) return std::nullopt;
  return track_value(frames, size_t(after - frames.begin()) - 1, t);
}

std::map<uint32_t, double> Scenario::values_at(double t) const {
  std::map<uint32_t, double> out;
  for (const auto& [var, frames] : tracks)
    if (auto v = value_at(var, t)) out[var] = *v;
  return out;
}

bool Scenario::sets_clock() const {
  return tracks.count(3) || tracks.count(4) || tracks.count(5);
}

// The built-in clock is turned off when the scenario writes any of 3, 4 or 5, so the two never
// overwrite each other.
ScenarioPlayer::ScenarioPlayer(const Scenario& scenario, bool run_clock)
    : scenario_(scenario), run_clock_(run_clock && !scenario.sets_clock()) {}

void ScenarioPlayer::advance(double t, HostEnvironment& env) {
  // On the first call every time up to and including t counts; after that only times in (last_t_,
  // t], so each keyframe is seen by exactly one frame.
  auto passed = [&](double time) { return time <= t && (!started_ || time > last_t_); };
  for (const auto& [var, frames] : scenario_.tracks) {
    std::optional<double> v = scenario_.value_at(var, t);
    if (!v) continue;
    bool keyframe_passed = false;
    for (const Keyframe& k : frames) keyframe_passed |= passed(k.time);
    auto last = written_.find(var);
    // A variable is written when a keyframe was passed (a step takes effect even with an unchanged
    // value), on its first write, or when a ramp changed its value. Otherwise a value set by the
    // panel stands.
    if (keyframe_passed || last == written_.end() || last->second != *v) {
      env.set_var(var, *v);
      written_[var] = *v;
    }
  }
  if (run_clock_) {
    // Example: t = 125 gives total 27725, which is 7 hours, 42 minutes and 5 seconds; hours wrap
    // at 24.
    const long total = long(clock_start_seconds + t);
    env.set_var(3, double(total / 3600 % 24));
    env.set_var(4, double(total / 60 % 60));
    env.set_var(5, double(total % 60));
  }
  const auto& actions = scenario_.actions;
  // next_action_ carries over between calls and actions are sorted by time, so each action fires
  // once, in the first frame whose time reaches it.
  for (; next_action_ < actions.size() && actions[next_action_].time <= t; ++next_action_) {
    const ScenarioAction& a = actions[next_action_];
    if (a.kind == ScenarioAction::event) env.send_key_event(a.number, a.value);
    else env.set_failure(a.number, a.kind == ScenarioAction::fail);
  }
  started_ = true;
  last_t_ = t;
}

Scenario parse_scenario(const std::string& text, const std::string& path) {
  return Parser(path).parse(text);
}

Scenario load_scenario(const std::string& path) {
  const FileBytes file = read_regular_file(path, max_scenario_file_size);
  if (file.too_large) throw ScenarioError(path + ": scenario larger than 4 MiB");
  if (!file.problem.empty()) throw ScenarioError(path + ": " + file.problem);
  return parse_scenario(file.bytes, path);
}

}  // namespace gh
