// The built-in flight flown by gaugehost on the shipped panel, checked
// through its trace: every step of the script shows at its time, and a table
// of moments says what each instrument must show then.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/panel/panel_config.h"
#include "host/panel/scenario.h"
#include "tests/support/gaugehost_runs.h"

namespace gh {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The trace of the built-in flight at the default rate (540 frames).
const std::vector<json>& trace() {
  // The static local runs gaugehost once, on first use, and every test in this file then shares
  // the parsed lines; a failed run is reported from inside the lambda and may leave the list
  // empty.
  static const std::vector<json> lines = [] {
    const fs::path file = gauge_test::scratch_dir() / "trace.jsonl";
    const gauge_test::Outcome o = gauge_test::run_gaugehost(
        "fly -c " + std::string(GAUGE_DIST_DIR) + "/panel.cfg --trace " + file.string());
    EXPECT_EQ(o.exit_code, 0) << o.err;
    std::vector<json> out;
    std::ifstream in(file);
    // Each line of the trace file is one JSON object for one frame.
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    return out;
  }();
  return lines;
}

// The first traced frame at or after scenario time t.
const json& at(double t) {
  // Frames are scanned in order; the 1e-9 slack lets a frame whose time lands just under t through
  // rounding still count, and a t past the last frame throws.
  for (const json& line : trace())
    if (line["t"].get<double>() >= t - 1e-9) return line;
  throw std::runtime_error("no frame at t=" + std::to_string(t));
}

// The n-th element of that kind and id in the first placement of a module.
const json& element(const json& frame, const std::string& module, const std::string& kind,
                    int id, int n = 0) {
  for (const json& g : frame["gauges"]) {
    if (g["module"] != module) continue;
    // n counts down across every placement of the module in order, so n = 1 picks the second
    // matching element.
    for (const json& e : g["elements"])
      if (e["kind"] == kind && e["id"] == id && n-- == 0) return e;
  }
  throw std::runtime_error(module + " has no " + kind + " " + std::to_string(id));
}

// Variables are keyed by their number written as a decimal string.
double var(const json& frame, int number) { return frame["vars"][std::to_string(number)]; }

TEST(FlightTrace, LinesHoldEveryKey) {
  // 540 lines running from t = 0 to t = 600, as the checks below confirm.
  ASSERT_EQ(trace().size(), 540u);
  // One entry per gauge the panel's window places.
  const auto placed =
      load_panel_config(std::string(GAUGE_DIST_DIR) + "/panel.cfg").windows.at(0).gauges;
  for (size_t i = 0; i < trace().size(); ++i) {
    const json& line = trace()[i];
    // Frame numbers run from 0 without gaps.
    EXPECT_EQ(line["frame"], i);
    for (const char* key : {"t", "vars", "events", "failures", "gauges"})
      ASSERT_TRUE(line.contains(key)) << key;
    ASSERT_EQ(line["gauges"].size(), placed.size());
    // Gauges appear in the panel's placement order, matched by key.
    for (size_t g = 0; g < placed.size(); ++g) EXPECT_EQ(line["gauges"][g]["key"], placed[g].key);
  }
  EXPECT_EQ(trace().front()["t"], 0.0);
  EXPECT_EQ(trace().back()["t"], 600.0);
  // Only the first line is checked for var_names.
  EXPECT_EQ(trace().front()["var_names"]["61"], "indicated_airspeed");
}

TEST(FlightTrace, EveryStepOfTheBuiltinFlightShowsAtItsTime) {
  // The scenario parsed here is the same text gaugehost flies, so its keyframes say what the trace
  // must show.
  const Scenario s = parse_scenario(builtin_flight_text(), "built-in");
  int steps = 0;
  for (const auto& [number, frames] : s.tracks)
    for (size_t i = 0; i < frames.size(); ++i) {
      // Only keyframes marked as steps jump at once; others need not hold their value at their own
      // time.
      if (!frames[i].step) continue;
      ++steps;
      // The first traced frame at or after the step can fall later than the step itself when
      // frames are coarser than the script.
      const json& frame = at(frames[i].time);
      // Unless the variable's next keyframe came before this frame.
      if (i + 1 < frames.size() && frames[i + 1].time <= frame["t"].get<double>()) continue;
      // Exact equality is required because a step sets the value outright.
      EXPECT_EQ(var(frame, int(number)), frames[i].value)
          << "variable " << number << " step at " << frames[i].time;
      // The frame before still had the value before the step.
      if (frame["frame"].get<int>() > 0 && i > 0) {
        // Checked only when the step is not the track's first keyframe and the frame is not frame
        // 0; the expected earlier value comes from value_at at that frame's own time.
        const json& before = trace()[frame["frame"].get<size_t>() - 1];
        EXPECT_EQ(var(before, int(number)), *s.value_at(number, before["t"].get<double>()));
      }
    }
  // More than 20 steps guards against the loop passing while checking almost nothing.
  EXPECT_GT(steps, 20);
  // The failure is active exactly from its time to the repair.
  for (const json& line : trace()) {
    const double t = line["t"];
    const bool failed = !line["failures"].empty();
    // Half-open: failed at t = 350, repaired at t = 390.
    EXPECT_EQ(failed, t >= 350 && t < 390) << t;
  }
}

// Element ids of the shipped modules.
constexpr int turn_flag = 20480, stall_lamp = 8192, reverser_lamps = 8192;
// Ids repeat across modules, and element() always pairs an id with a module and a kind to tell
// them apart.
constexpr int ias_needle = 4112, max_speed_pointer = 4113, speed_bug = 4114;
constexpr int nav_flag = 9216, to_from_arrow = 9984, hsi_glideslope_flag = 9728;
constexpr int glideslope_marker = 4352, speedbrake_grip = 4352;

// Needle angles of the airspeed module only.
double angle(const json& frame, int id) {
  return element(frame, "orvane_airspeed", "needle", id)["angle"];
}
// n picks among several elements sharing one kind and id.
bool hidden(const json& frame, const std::string& module, const std::string& kind, int id,
            int n = 0) {
  return element(frame, module, kind, id, n)["hidden"];
}
// The picture an icon currently shows.
int picture(const json& frame, const std::string& module, int id) {
  return element(frame, module, "icon", id)["picture"];
}

// Each moment inspects the first frame at or after its time; moments need not be in time order,
// since at() searches from the start each time.
TEST(FlightTrace, MomentsOfTheBuiltinFlight) {
  struct Moment {
    double t;
    const char* what;
    std::function<bool(const json&)> shows;
  } moments[] = {
      {2, "turn coordinator unpowered: flag out",
       [](const json& f) { return picture(f, "Orvane.TurnCoord", turn_flag) == turn_flag; }},
      {6, "engine start: turn coordinator flag stowed",
       [](const json& f) { return picture(f, "Orvane.TurnCoord", turn_flag) == 0; }},
      {599, "the flag stays stowed to the end",
       [](const json& f) { return picture(f, "Orvane.TurnCoord", turn_flag) == 0; }},
      {20, "stall light dark",
       [](const json& f) { return picture(f, "orvane_stall", stall_lamp) == stall_lamp; }},
      {31.5, "stall warning test lights STALL",
       [](const json& f) { return picture(f, "orvane_stall", stall_lamp) == stall_lamp + 3; }},
      {34, "stall light dark again",
       [](const json& f) { return picture(f, "orvane_stall", stall_lamp) == stall_lamp; }},
      {150, "climb: maximum-speed pointer ahead of the needle",
       [](const json& f) { return angle(f, max_speed_pointer) > angle(f, ias_needle) + 10; }},
      {300, "cruise: the pointer at the Mach limit, below its clean-climb place, ahead of the needle",
       [](const json& f) {
         // Compares with the frame at 150 s, so in cruise the pointer must sit more than 5 degrees
         // lower than in the climb, while variable 63 must hold exactly 39040.
         return angle(f, max_speed_pointer) < angle(at(150), max_speed_pointer) - 5 &&
                angle(f, max_speed_pointer) > angle(f, ias_needle) + 3 && var(f, 63) == 39040;
       }},
      {300, "cruise: the speed bug on the needle",
       [](const json& f) { return std::abs(angle(f, speed_bug) - angle(f, ias_needle)) < 0.5; }},
      {385, "pitot failure: the airspeed needle frozen while the speed falls",
       [](const json& f) {
         // Angles are compared exactly: a frozen needle keeps the very angle it had at 352 s,
         // while variable 61, indicated airspeed, must have fallen by more than 5.
         return angle(f, ias_needle) == angle(at(352), ias_needle) && var(f, 61) < var(at(352), 61) - 5;
       }},
      {385, "pitot failure leaves the other gauges alone",
       [](const json& f) {
         // Any hidden element outside the HSI and glideslope modules fails the moment; those two
         // modules are exempt.
         for (const json& g : f["gauges"])
           for (const json& e : g["elements"])
             if (e["hidden"] && g["module"] != "Orvane_hsi" && g["module"] != "orvane_glideslope")
               return false;
         return true;
       }},
      {395, "repaired: the needle follows again",
       [](const json& f) { return angle(f, ias_needle) < angle(at(385), ias_needle) - 3; }},
      {435, "no ILS signal yet: NAV flag, glideslope flag, no marker, no arrow",
       [](const json& f) {
         // Two to-from arrow needles share one id and are found as the first and second match.
         return !hidden(f, "Orvane_hsi", "needle", nav_flag) &&
                !hidden(f, "Orvane_hsi", "icon", hsi_glideslope_flag) &&
                hidden(f, "orvane_glideslope", "slider", glideslope_marker) &&
                hidden(f, "Orvane_hsi", "needle", to_from_arrow, 0) &&
                hidden(f, "Orvane_hsi", "needle", to_from_arrow, 1);
       }},
      {445, "ILS alive: NAV and glideslope flags gone, TO arrow, glideslope marker",
       [](const json& f) {
         // With the signal alive only the first arrow shows; the second stays hidden.
         return hidden(f, "Orvane_hsi", "needle", nav_flag) &&
                hidden(f, "Orvane_hsi", "icon", hsi_glideslope_flag) &&
                !hidden(f, "orvane_glideslope", "slider", glideslope_marker) &&
                !hidden(f, "Orvane_hsi", "needle", to_from_arrow, 0) &&
                hidden(f, "Orvane_hsi", "needle", to_from_arrow, 1);
       }},
      {599, "the ILS stays alive through the landing roll",
       [](const json& f) { return hidden(f, "Orvane_hsi", "needle", nav_flag); }},
      {556, "before touchdown: reversers dark, speedbrake stowed",
       [](const json& f) {
         // The grip's y at 556 s must equal its position in the first frame.
         return picture(f, "orvane_reverser", reverser_lamps) == reverser_lamps &&
                element(f, "orvane_speedbrake", "slider", speedbrake_grip)["top_left"]["y"] ==
                    element(at(0), "orvane_speedbrake", "slider", speedbrake_grip)["top_left"]["y"];
       }},
      {558, "touchdown: reversers lit, speedbrake up at once",
       [](const json& f) {
         // Two seconds later the grip must lie more than 20 units further down than at 556 s.
         return picture(f, "orvane_reverser", reverser_lamps) == reverser_lamps + 3 &&
                element(f, "orvane_speedbrake", "slider", speedbrake_grip)["top_left"]["y"] >
                    element(at(556), "orvane_speedbrake", "slider", speedbrake_grip)["top_left"]["y"].get<double>() + 20;
       }},
      {579, "60 kt: reversers off",
       [](const json& f) { return picture(f, "orvane_reverser", reverser_lamps) == reverser_lamps; }},
      {600, "the clock ran ten minutes",
       [](const json& f) { return var(f, 3) == 7 && var(f, 4) == 50 && var(f, 5) == 0; }},
  };
  // SCOPED_TRACE labels any failure with the moment's time and text.
  for (const Moment& m : moments) {
    SCOPED_TRACE(std::to_string(m.t) + " s: " + m.what);
    EXPECT_TRUE(m.shows(at(m.t)));
  }
}

}  // namespace
}  // namespace gh
