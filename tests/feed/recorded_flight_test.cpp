// The recorded FlightGear flight (a c172p circling near KSFO, 10 samples a
// second) flown by `gaugehost fly --feed` on the shipped panel, to video
// and trace: every frame's variables are the recording's line for that
// time through the map, and the gauges move as the recording says.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "host/feed/feed_map.h"
#include "tests/support/gaugehost_runs.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string recording = std::string(FEED_DATA_DIR) + "/c172p-approach-10hz.csv";

// The recording's columns by name, one row a sample.
struct Recording {
  std::map<std::string, size_t> column;
  std::vector<std::vector<double>> rows;

  double at(size_t row, const std::string& name) const { return rows[row][column.at(name)]; }
  // The last sample at or before t; -1 when t is within `margin` of a
  // sample's time (which one is shown there is a matter of rounding).
  int row_at(double t, double margin = 1e-6) const {
    int found = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
      const double ti = at(i, "t_sim");
      if (std::fabs(ti - t) < margin && ti != at(0, "t_sim")) return -1;
      if (ti <= t) found = int(i);
    }
    return found;
  }
};

const Recording& samples() {
  static const Recording r = [] {
    Recording out;
    std::ifstream in(recording);
    std::string line;
    std::getline(in, line);
    std::stringstream header(line.substr(1));
    size_t i = 0;
    for (std::string name; std::getline(header, name, ',');) out.column[name] = i++;
    while (std::getline(in, line)) {
      std::stringstream fields(line);
      std::vector<double> row;
      for (std::string f; std::getline(fields, f, ',');) row.push_back(f.find(':') == std::string::npos ? std::stod(f) : 0);
      out.rows.push_back(row);
    }
    return out;
  }();
  return r;
}

struct Flight {
  gauge_test::Outcome outcome;
  std::vector<json> frames;
  fs::path video;
};

// One run: the video at 10 frames a second and its trace.
const Flight& flight() {
  static const Flight f = [] {
    Flight out;
    out.video = gauge_test::scratch_dir() / "flight.mp4";
    const fs::path trace = gauge_test::scratch_dir() / "flight.jsonl";
    out.outcome = gauge_test::run_gaugehost("fly --feed " + recording + " -c " + GAUGE_DIST_DIR +
                                            "/panel.cfg --fps 10 --width 400 -o " + out.video.string() +
                                            " --trace " + trace.string());
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) out.frames.push_back(json::parse(line));
    return out;
  }();
  return f;
}

const json& element(const json& frame, const std::string& module, const std::string& kind, int id) {
  for (const json& g : frame["gauges"]) {
    if (g["module"] != module) continue;
    for (const json& e : g["elements"])
      if (e["kind"] == kind && e["id"] == id) return e;
  }
  throw std::runtime_error(module + " has no " + kind + " " + std::to_string(id));
}

double var(const json& frame, int number) { return frame["vars"][std::to_string(number)]; }

// Frames after the first seconds, when FlightGear has started and the
// needles have caught up with the first samples.
std::vector<const json*> flying() {
  std::vector<const json*> out;
  for (const json& f : flight().frames)
    if (f["t"].get<double>() > 3) out.push_back(&f);
  return out;
}

TEST(RecordedFlight, FliesToVideoAndTraceWithEveryLineRead) {
  const Flight& f = flight();
  ASSERT_EQ(f.outcome.exit_code, 0) << f.outcome.err;
  EXPECT_NE(f.outcome.err.find("1271 lines, 0 bad"), std::string::npos) << f.outcome.err;
  // As long as the recording, at 10 frames a second, as recorded (speed 1).
  const double length = samples().at(samples().rows.size() - 1, "t_sim") - samples().at(0, "t_sim");
  EXPECT_EQ(f.frames.size(), size_t(std::round(length * 10)));
  EXPECT_NEAR(f.frames.back()["t"].get<double>(), length, 1e-9);
  const std::string mp4 = gauge_test::file_text(f.video);
  ASSERT_GT(mp4.size(), 50000u);
  EXPECT_EQ(mp4.substr(4, 4), "ftyp");
}

// The recording has 6 of the shipped map's columns fewer (no second
// engine, no bugs): each is named once, with the gauges left at the
// built-in values because of it.
TEST(RecordedFlight, NamesEachMapColumnTheRecordingLacksOnce) {
  const std::string& err = flight().outcome.err;
  size_t lacking = 0;
  for (const gh::feed::MapColumn& c : gh::feed::flightgear_map().columns) {
    if (samples().column.count(c.name)) continue;
    ++lacking;
    const std::string said = "gaugehost: note: feed file c172p-approach-10hz.csv has no column " + c.name + ": not driven: ";
    const size_t at = err.find(said);
    ASSERT_NE(at, std::string::npos) << c.name << " in\n" << err;
    EXPECT_EQ(err.find(said, at + 1), std::string::npos) << c.name << " twice in\n" << err;
  }
  EXPECT_EQ(lacking, 6u);
  EXPECT_NE(err.find("has no column spd_bug: not driven: 116 (speed_bug); orvane_airspeed!Orvane Airspeed Indicator "
                     "keeps its built-in values\n"), std::string::npos) << err;
  EXPECT_NE(err.find("has no column tank0_cap_gal: not driven: 292 (fuel_left_capacity); "
                     "Orvane.FuelFlow1!Orvane.FuelFlow1, Orvane.LeftTank!Orvane.LeftTank keep their built-in values\n"),
            std::string::npos) << err;
}

TEST(RecordedFlight, EachFrameShowsTheRecordingsLineForItsTime) {
  const Recording& r = samples();
  size_t checked = 0;
  for (const json& frame : flight().frames) {
    const int row = r.row_at(frame["t"].get<double>());
    if (row < 0) continue;
    SCOPED_TRACE("t=" + std::to_string(frame["t"].get<double>()));
    ++checked;
    EXPECT_DOUBLE_EQ(var(frame, 61), std::clamp(r.at(row, "ias_kt"), 0.0, 400.0));
    EXPECT_NEAR(var(frame, 81), std::fmod(r.at(row, "hdg_mag"), 360), 1e-9);
    EXPECT_NEAR(var(frame, 329), r.at(row, "flap_pos_norm") * 16383, 1e-6);
    EXPECT_NEAR(var(frame, 304), r.at(row, "tank0_lbs") / 6, 1e-9);
    EXPECT_EQ(var(frame, 67), r.at(row, "stall_warn") != 0 ? 1 : 0);
    EXPECT_NEAR(var(frame, 70), std::clamp(r.at(row, "turn_rate") * 546, -900.0, 900.0), 1e-6);
  }
  EXPECT_GT(checked, flight().frames.size() * 9 / 10);
}

// Over the frames, `shown` is a rising function of `value`: sorted by the
// value, the shown number never falls by more than `slack`; returns the
// span of the shown number.
double rising_span(std::vector<std::pair<double, double>> pairs, double slack) {
  std::sort(pairs.begin(), pairs.end());
  for (size_t i = 1; i < pairs.size(); ++i)
    EXPECT_GE(pairs[i].second, pairs[i - 1].second - slack)
        << "at " << pairs[i].first << " after " << pairs[i - 1].first;
  return pairs.back().second - pairs.front().second;
}

TEST(RecordedFlight, TheAirspeedNeedleFollowsTheIndicatedAirspeed) {
  std::vector<std::pair<double, double>> pairs;
  for (const json* f : flying())
    pairs.emplace_back(var(*f, 61), element(*f, "orvane_airspeed", "needle", 4112)["angle"]);
  // The recording flies from about 50 to 128 kt: the needle sweeps with it.
  EXPECT_GT(rising_span(pairs, 1.0), 40);
}

TEST(RecordedFlight, TheHsiCardTurnsWithTheHeading) {
  size_t turned = 0;
  for (const json* f : flying()) {
    const double card = element(*f, "Orvane_hsi", "sprite", 8960)["rotation_ccw"];
    const double off = std::remainder(card - var(*f, 81), 360);
    EXPECT_LT(std::fabs(off), 1.0) << "card " << card << " heading " << var(*f, 81);
    turned += std::fabs(std::remainder(card - 285.5, 360)) > 90;
  }
  EXPECT_GT(turned, 100u) << "the recording circles: the card turns all the way round";
}

TEST(RecordedFlight, TheFlapDialShowsTheFlapPosition) {
  // The dial's needle turns a few degrees a frame, so it is compared where
  // the flaps have held still for two seconds; while they move, it moves
  // their way.
  std::vector<std::pair<double, double>> settled;
  std::set<double> positions;
  const auto frames = flying();
  for (size_t i = 20; i < frames.size(); ++i) {
    const double flaps = var(*frames[i], 329);
    const double angle = element(*frames[i], "Orvane.FlapDial", "needle", 12288)["angle"];
    positions.insert(flaps);
    if (var(*frames[i - 20], 329) == flaps) {
      settled.emplace_back(flaps, angle);
      continue;
    }
    const double before = element(*frames[i - 1], "Orvane.FlapDial", "needle", 12288)["angle"];
    const double moved = var(*frames[i], 329) - var(*frames[i - 1], 329);
    if (moved > 0) {
      EXPECT_GE(angle, before) << "flaps going down";
    } else if (moved < 0) {
      EXPECT_LE(angle, before) << "flaps going up";
    }
  }
  EXPECT_GT(rising_span(settled, 0.01), 90) << "flaps 20 (0.66 of full travel) from up";
  std::set<double> settled_at;
  for (const auto& [flaps, angle] : settled) settled_at.insert(flaps);
  EXPECT_GE(settled_at.size(), 3u) << "up, 10 and 20";
  EXPECT_GT(positions.size(), 10u) << "the flaps moved through positions on the way";
}

TEST(RecordedFlight, TankQuantitiesFall) {
  const auto frames = flying();
  double last_quantity = 1e9, last_angle = 1e9;
  for (const json* f : frames) {
    const double q = var(*f, 304) + var(*f, 305);
    const double angle = element(*f, "Orvane.LeftTank", "needle", 12288)["angle"];
    EXPECT_LE(q, last_quantity + 1e-12);
    EXPECT_LE(angle, last_angle + 1e-9);
    last_quantity = q, last_angle = angle;
  }
  EXPECT_LT(var(*frames.back(), 304), var(*frames.front(), 304) - 0.1);
  EXPECT_LT(element(*frames.back(), "Orvane.LeftTank", "needle", 12288)["angle"].get<double>(),
            element(*frames.front(), "Orvane.LeftTank", "needle", 12288)["angle"].get<double>());
}

TEST(RecordedFlight, TheStallLightIsLitAtTheStallWarning) {
  const Recording& r = samples();
  std::map<bool, std::set<int>> pictures;  // by the recording's warning
  for (const json* f : flying()) {
    const int row = r.row_at((*f)["t"].get<double>());
    if (row < 0) continue;
    pictures[r.at(row, "stall_warn") != 0].insert(element(*f, "orvane_stall", "icon", 8192)["picture"].get<int>());
  }
  ASSERT_EQ(pictures[true].size(), 1u) << "the light shows one picture through the warning";
  ASSERT_EQ(pictures[false].size(), 1u);
  EXPECT_NE(*pictures[true].begin(), *pictures[false].begin());
}

}  // namespace
