// gaugehost run as a program: bad input gives one line and a non-zero exit;
// the clock module renders and reports its state as its variables say.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "instruments/flight/clock/clock_geometry.h"
#include <nlohmann/json.hpp>

#include "host/render/cairo_handles.h"
#include "tests/render/json_value.h"
#include "host/pe/pe_image.h"
#include "tests/render/pixels.h"
#include "tests/support/gaugehost_runs.h"

namespace gh::render {
namespace {

namespace fs = std::filesystem;
using gh::testing::JsonParser;
using gh::testing::JsonValue;

// The clock module built with the tests and the panel file shipped beside it; the tests below run
// gaugehost against these paths.
const std::string clock_module = std::string(GAUGE_DIST_DIR) + "/Orvane.Clock.gau";
const std::string shipped_panel = std::string(GAUGE_DIST_DIR) + "/panel.cfg";

// The clock's hands turn about this background pixel.
constexpr int pivot_x = clock_geometry::pivot_x, pivot_y = clock_geometry::pivot_y;

using gauge_test::file_text;
using gauge_test::Outcome;
using gauge_test::scratch_dir;

// Runs gaugehost once with the argument string and returns its exit code, stdout and stderr as an
// Outcome.
Outcome run(const std::string& arguments) { return gauge_test::run_gaugehost(arguments); }

// Single-quotes a path so that names with spaces or unusual bytes stay one argument in the command
// string.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Each case must fail the same way: exit 1 or 2, nothing on stdout, and exactly one stderr line
// that starts with "gaugehost: ".
TEST(CliErrors, BadInputGivesOneLineAndFailure) {
  const fs::path dir = scratch_dir();
  const fs::path not_a_module = dir / "not_a_module.gau";
  // The file exists but is not a PE image, so loading fails only after the file is found.
  std::ofstream(not_a_module) << "this is no PE file";
  const std::string png = quoted(dir / "bad.png");
  const fs::path bad_panel = dir / "bad_panel.cfg";
  // gauge00's placement has the non-numeric coordinate "x", so the panel file is refused.
  std::ofstream(bad_panel) << "[Window00]\nsize_mm=100,100\ngauge00=Orvane.Clock!Orvane.Clock, 1, x\n";
  const fs::path bad_flight = dir / "bad_flight.txt";
  // The second sample gives variable 61 the word "fast" instead of a number.
  std::ofstream(bad_flight) << "0 61=0\n10 61=fast\n";
  const std::string apng = quoted(dir / "bad.apng");
  // A picture name that leads to a device: written through, and it fails.
  const fs::path full_png = dir / "full.png";
  // Clears a link left by an earlier run; create_symlink throws if the name already exists.
  fs::remove(full_png);
  fs::create_symlink("/dev/full", full_png);
  // Covers missing or malformed files, unparseable or out-of-range options, missing operands,
  // unknown commands and outputs that cannot be written. The --speed 0.000001 case is refused for
  // its frame count, which the next test checks in detail.
  const std::string cases[] = {
      "render " + quoted(dir / "missing.gau") + " -o " + png,
      "render " + quoted(not_a_module) + " -o " + png,
      "render " + clock_module + " --var abc=1 -o " + png,
      "render " + clock_module + " --var 3=ten -o " + png,
      "render " + clock_module + " --var 3 -o " + png,
      "render " + clock_module + " --var 3=nan -o " + png,
      "render " + clock_module + " --width 0 -o " + png,
      "render " + clock_module + " --width -5 -o " + png,
      "render " + clock_module + " --width wide -o " + png,
      "render " + clock_module + " --width 99999999 -o " + png,
      "render " + clock_module + " --frames 0 -o " + png,
      "render " + clock_module + " --failure x -o " + png,
      "render " + clock_module + " -o /nonexistent-dir/clock.png",
      "render " + clock_module + " -o /dev/full",  // no picture name: refused before drawing
      "render " + clock_module + " -o " + quoted(full_png),
      "fly " + quoted(fs::path(shipped_panel)) + " --format apng -o /dev/full",
      "render " + clock_module,
      "render " + clock_module + " --bogus -o " + png,
      "render " + clock_module + " -o",
      "state",
      "state " + clock_module + " extra",
      "click " + clock_module + " 10",
      "click " + clock_module + " x 5",
      "inspect " + quoted(dir / "missing.gau"),
      "no-such-command",
      "panel " + quoted(dir / "missing.cfg") + " -o " + png,
      "panel " + quoted(bad_panel) + " -o " + png,
      "panel " + quoted(fs::path(shipped_panel)) + " --window 3 -o " + png,
      "panel " + quoted(fs::path(shipped_panel)) + " --click 5 -o " + png,
      "panel " + quoted(fs::path(shipped_panel)),
      "fly -o " + apng,
      "fly -c " + quoted(fs::path(shipped_panel)),
      "fly " + quoted(dir / "missing.txt") + " -c " + quoted(fs::path(shipped_panel)) + " -o " + apng,
      "fly " + quoted(bad_flight) + " -c " + quoted(fs::path(shipped_panel)) + " -o " + apng,
      "fly -c " + quoted(fs::path(shipped_panel)) + " --fps 0 -o " + apng,
      "fly -c " + quoted(fs::path(shipped_panel)) + " --speed -2 -o " + apng,
      "fly -c " + quoted(fs::path(shipped_panel)) + " --speed 0.000001 -o " + apng,
  };
  for (const std::string& arguments : cases) {
    SCOPED_TRACE(arguments);
    const Outcome o = run(arguments);
    // Either refusal code is accepted here; the tests below check specific codes where they
    // matter.
    EXPECT_TRUE(o.exit_code == 1 || o.exit_code == 2) << "exit " << o.exit_code;
    EXPECT_EQ(o.out, "");
    ASSERT_FALSE(o.err.empty());
    // rfind with position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(o.err.rfind("gaugehost: ", 0), 0u) << o.err;
    // Exactly one newline means a single, terminated line.
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  }
  // No failing case may leave a picture behind, not even a partial one.
  EXPECT_FALSE(fs::exists(dir / "bad.png"));
  EXPECT_FALSE(fs::exists(dir / "bad.apng"));
  // Writing through the symlink must reach the device and must not replace either the device or
  // the link with a regular file.
  EXPECT_TRUE(fs::is_character_file("/dev/full")) << "the device was replaced";
  EXPECT_TRUE(fs::is_symlink(full_png)) << "the link to the device was replaced";
  // A write through the link must also leave no file with ".full.partial" in its name beside the
  // device in /dev.
  for (const auto& entry : fs::directory_iterator("/dev"))
    EXPECT_EQ(entry.path().filename().string().find(".full.partial"), std::string::npos) << entry.path();
}

// A flight of more frames than the limit is refused before it starts, with
// the count it would have had, however far past any counter that is.
TEST(CliFly, OverlongFlightsAreRefusedWithTheirFrameCount) {
  const fs::path dir = scratch_dir();
  // 600 s of flight at 18 frames per second is 10800 frames. At speed 0.000001 that becomes 10800
  // / 0.000001 = 10800000000, more than a 32-bit counter holds, and the message must print the
  // full value.
  const Outcome slow = run("fly -c " + quoted(fs::path(shipped_panel)) +
                           " --speed 0.000001 -o " + quoted(dir / "slow.apng"));
  EXPECT_EQ(slow.exit_code, 2);
  EXPECT_NE(slow.err.find("10800000000 frames (600 s at --speed 0.000001 and --fps 18) is over "
                          "the limit of 20000; raise --max-frames"),
            std::string::npos)
      << slow.err;
  // The flight is refused before drawing, so the output file is never created.
  EXPECT_FALSE(fs::exists(dir / "slow.apng"));
}

// A copy of the clock whose hour-hand callback starts with an invalid
// instruction: the module faults on its first update.
fs::path faulting_clock() {
  // The module's records, as JSON, give each element's callback address and the module base.
  const Outcome records = run("inspect " + clock_module + " --json");
  const JsonValue json = JsonParser::parse(records.out);
  uint32_t callback = 0;
  for (const JsonValue& e : json["elements"].array)
    if (e["resource_id"].number == 0x5000) callback = uint32_t(e["value_callback"].number);
  // Subtracting the module base from the absolute address gives the RVA to look up in the section
  // table.
  const uint32_t rva = callback - uint32_t(json["module_base"].number);
  std::string bytes = file_text(clock_module);
  const PeImage pe = PeImage::parse(
      std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  for (const PeSection& s : pe.sections)
    if (rva >= s.virtual_address && rva < s.virtual_address + s.raw_size) {
      // The file offset is the section's raw offset plus the distance into the section. For
      // example, an RVA 0x234 past the section's virtual address, with raw offset 0x400, is byte
      // 0x634 of the file.
      const size_t at = s.raw_offset + (rva - s.virtual_address);
      bytes[at] = char(0x0F);  // ud2
      bytes[at + 1] = char(0x0B);
    }
  const fs::path copy = scratch_dir() / "faulting_clock.gau";
  // Binary mode writes the patched bytes exactly as they are.
  std::ofstream(copy, std::ios::binary) << bytes;
  return copy;
}

// Declared here because the fault test uses it before its definition further down.
Surface read_png(const fs::path& path);

// For every command, the patched callback must be reported in one stderr line that names the
// module file and says "invalid instruction".
TEST(CliErrors, ModuleFaultIsReportedInOneLine) {
  const fs::path module = faulting_clock();
  const fs::path png = scratch_dir() / "faulted.png";
  fs::remove(png);
  // The click needs a running gauge: an error. The others show the stopped
  // gauge and say so with exit status 3.
  struct Case {
    std::string arguments;
    int exit_code;
    // Whether stdout must still hold output (the state or the records) despite the fault.
    bool prints;
  } cases[] = {
      {"render " + quoted(module) + " -o " + quoted(png), 3, false},
      {"state " + quoted(module), 3, true},
      {"inspect " + quoted(module), 3, true},
      {"click " + quoted(module) + " 100 180", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome o = run(c.arguments);
    EXPECT_EQ(o.exit_code, c.exit_code);
    EXPECT_EQ(o.out.empty(), !c.prints) << o.out;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_EQ(o.err.rfind("gaugehost: ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find("faulting_clock.gau"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("invalid instruction"), std::string::npos) << o.err;
  }
  const Outcome state = run("state " + quoted(module));
  // state also carries the fault text in its "stopped" field.
  EXPECT_NE(JsonParser::parse(state.out)["stopped"].string.find("invalid instruction"),
            std::string::npos);
  // The picture: the hatched frame (yellow and dark stripes) and dimmed inside.
  ASSERT_TRUE(fs::exists(png));
  Surface picture = read_png(png);
  int yellow = 0;
  // Samples the first 20 pixels of row 2, which lies inside the frame along the top edge.
  for (int x = 0; x < 20; ++x) {
    const uint32_t p = testing::pixel(picture.get(), x, 2);
    yellow += testing::red(p) > 200 && testing::green(p) > 150 && testing::blue(p) < 80;
  }
  // Between 4 and 19 yellow pixels means some stripes are yellow and some are not, so the frame is
  // hatched rather than solid or absent.
  EXPECT_GT(yellow, 3);
  EXPECT_LT(yellow, 20);
}

TEST(CliHelp, EveryCommandDescribesItself) {
  // Each command's --help exits 0 and prints that command's own usage line on stdout.
  for (const std::string command : {"render", "state", "inspect", "click", "events"}) {
    const Outcome o = run(command + " --help");
    EXPECT_EQ(o.exit_code, 0) << command;
    EXPECT_NE(o.out.find("usage: gaugehost " + command), std::string::npos) << o.out;
  }
  // The top-level --help lists the commands, including render.
  const Outcome overview = run("--help");
  EXPECT_EQ(overview.exit_code, 0);
  EXPECT_NE(overview.out.find("render"), std::string::npos);
}

Surface read_png(const fs::path& path) {
  // Wraps the surface cairo returns. For an unreadable file cairo returns a surface in an error
  // state rather than none, so the status is checked.
  Surface s(cairo_image_surface_create_from_png(path.c_str()));
  // The failure is recorded, but the surface is still returned and the caller carries on.
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) ADD_FAILURE() << "unreadable " << path;
  return s;
}

// Plain mean of the three channels, from 0 to 255.
int luma(uint32_t rgb) { return (testing::red(rgb) + testing::green(rgb) + testing::blue(rgb)) / 3; }

// Brightness of the picture `radius` pixels from the pivot in the direction
// of a needle angle (clockwise, 0 = right, -90 = up): the brightest pixel
// next to that point, so a thin hand is found whatever its anti-aliasing.
int luma_towards(cairo_surface_t* s, double degrees, double radius) {
  // Degrees become radians. Because y grows downward, positive angles turn clockwise on screen.
  const double a = degrees * M_PI / 180.0;
  // For example, -90° at radius 60 gives (pivot_x, pivot_y - 60), straight up.
  const int x = int(std::lround(pivot_x + radius * std::cos(a)));
  const int y = int(std::lround(pivot_y + radius * std::sin(a)));
  int brightest = 0;
  // Takes the maximum over the 3×3 block around the point.
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      brightest = std::max(brightest, luma(testing::pixel(s, x + dx, y + dy)));
  return brightest;
}

// A clock time and the needle angles it should produce, in the same angle convention as
// luma_towards.
struct ClockTime {
  int h, m, s;
  std::string vars() const {
    // Variables 3, 4 and 5 take the hours, minutes and seconds. 336 is the readout variable (the
    // click test names it clock_readout), and setting it makes the readout show 12.25.
    return "--var 3=" + std::to_string(h) + " --var 4=" + std::to_string(m) +
           " --var 5=" + std::to_string(s) + " --var 336=12.25";
  }
  // 30° per hour plus half a degree per minute, counted from -90 (up). For example, 07:35 gives
  // 210 - 90 + 17.5 = 137.5.
  double hour_angle() const { return h * 30.0 - 90.0 + m / 2.0; }
  // 6° per minute or second, counted from up: 0 gives -90, and 50 seconds gives 210, which is
  // upper left.
  double minute_angle() const { return m * 6.0 - 90.0; }
  double second_angle() const { return s * 6.0 - 90.0; }
};

Surface render_clock(const ClockTime& t, const std::string& extra = "") {
  const fs::path png = scratch_dir() / "clock.png";
  // Removing the old picture first keeps a failed run from passing off the previous picture as its
  // own.
  fs::remove(png);
  const Outcome o = run("render " + clock_module + " " + t.vars() + " " + extra + " -o " + quoted(png));
  EXPECT_EQ(o.exit_code, 0) << o.err;
  return read_png(png);
}

TEST(CliRender, ClockHandsPointWhereTheTimeSays) {
  // 03:00:50 puts the minute hand up, the hour hand right, the second hand
  // upper left; 07:35:20 puts all three elsewhere.
  const ClockTime three{3, 0, 50}, other{7, 35, 20};
  Surface at_three = render_clock(three), at_other = render_clock(other);
  // The clock's native picture size when no --width is given.
  ASSERT_EQ(cairo_image_surface_get_width(at_three.get()), 306);
  ASSERT_EQ(cairo_image_surface_get_height(at_three.get()), 302);
  for (const auto& [name, angle, radius] :
       {std::tuple{"minute hand up", three.minute_angle(), 60.0},
        std::tuple{"hour hand right", three.hour_angle(), 40.0},
        std::tuple{"second hand", three.second_angle(), 70.0}}) {
    SCOPED_TRACE(name);
    // Each hand must be light at its expected spot at 03:00:50.
    EXPECT_GT(luma_towards(at_three.get(), angle, radius), 140);
    // The same spot must also be at least 60 brighter than at 07:35:20, when no hand lies there.
    EXPECT_GT(luma_towards(at_three.get(), angle, radius),
              luma_towards(at_other.get(), angle, radius) + 60)
        << "the light pixel is the hand, not the dial";
  }
  // 180° points left, and at 03:00:50 no hand points there.
  EXPECT_LT(luma_towards(at_three.get(), 180, 40), 100) << "nothing light to the left at 03:00";
  // Checks the other time's hour hand at its own angle, 137.5°.
  EXPECT_GT(luma_towards(at_other.get(), other.hour_angle(), 40), 140);
}

TEST(CliRender, ReadoutTextIsDrawnInItsBox) {
  Surface picture = render_clock({3, 0, 50});
  // The readout box: white text on black.
  namespace geo = clock_geometry;
  int light = 0, dark = 0;
  // The box's bounds come from clock_geometry in native pixels, which matches the default 306-wide
  // render.
  for (int y = geo::readout_y; y < geo::readout_y + geo::readout_height; ++y)
    for (int x = geo::readout_x; x < geo::readout_x + geo::readout_width; ++x) {
      const int l = luma(testing::pixel(picture.get(), x, y));
      light += l > 200;
      dark += l < 30;
    }
  EXPECT_GT(light, 300) << "five characters of text";
  EXPECT_GT(dark, light) << "on the black box";
}

// The readout's share of light (text) pixels, sampled over its box scaled
// to the picture.
double readout_text_share(cairo_surface_t* picture) {
  namespace geo = clock_geometry;
  // Scale factor from the native 306-pixel width: about 2.6 at width 800 and about 26.8 at width
  // 8192.
  const double s = cairo_image_surface_get_width(picture) / 306.0;
  // Samples about every half native pixel, so step is 1 at width 800 and 13 at width 8192. This
  // keeps the number of reads nearly the same at every width.
  const int step = std::max(1, int(s / 2));
  int light = 0, all = 0;
  for (int y = int(geo::readout_y * s); y < int((geo::readout_y + geo::readout_height) * s); y += step)
    for (int x = int(geo::readout_x * s); x < int((geo::readout_x + geo::readout_width) * s); x += step) {
      light += luma(testing::pixel(picture, x, y)) > 200;
      ++all;
    }
  // The fraction of sampled points that are light.
  return double(light) / all;
}

// Text is sized by its box at every width, up to the largest output, and
// the drawing libraries say nothing on the way.
TEST(CliRender, TextKeepsItsSizeAtEveryWidth) {
  const fs::path png = scratch_dir() / "clock_wide.png";
  double reference = 0;
  for (int width : {800, 3000, 8192}) {
    SCOPED_TRACE(width);
    fs::remove(png);
    const Outcome o = run("render " + clock_module + " " + ClockTime{3, 0, 50}.vars() + " --width " +
                          std::to_string(width) + " -o " + quoted(png));
    EXPECT_EQ(o.exit_code, 0);
    // Stderr must be empty, so no warnings come from the libraries at any size, including 8192.
    EXPECT_EQ(o.err, "");
    Surface picture = read_png(png);
    const double share = readout_text_share(picture.get());
    // The first width, 800, sets the reference share; reference is 0 only before the first pass.
    if (!reference) reference = share;
    // Each width's share must be within 8% of the share at 800, which shows the text grows with
    // its box.
    EXPECT_NEAR(share / reference, 1.0, 0.08) << share << " of the box is text, " << reference << " at 800";
  }
}

TEST(CliRender, WidthScalesThePicture) {
  // Twice the native width; the overlay must not change the size.
  Surface wide = render_clock({3, 0, 50}, "--width 612 --mouse-overlay");
  EXPECT_EQ(cairo_image_surface_get_width(wide.get()), 612);
  // 302 × 2, so the height keeps the native aspect ratio.
  EXPECT_EQ(cairo_image_surface_get_height(wide.get()), 604);
}

TEST(CliState, JsonHoldsTheNeedleAnglesAndText) {
  const ClockTime t{9, 45, 20};
  const Outcome o = run("state " + clock_module + " " + t.vars());
  ASSERT_EQ(o.exit_code, 0) << o.err;
  const JsonValue state = JsonParser::parse(o.out);
  EXPECT_EQ(state["gauge"].string, "Orvane.Clock");
  // Ids arrive as JSON numbers, hence the double keys.
  std::map<double, double> angle_by_id;
  std::string text;
  for (const JsonValue& e : state["elements"].array) {
    if (e["kind"].string == "needle") angle_by_id[e["id"].number] = e["angle"].number;
    if (e["kind"].string == "string") text = e["text"].string;
  }
  // 0x3000, 0x4000 and 0x5000 are the needles for seconds, minutes and hours.
  EXPECT_DOUBLE_EQ(angle_by_id[0x3000], t.second_angle());
  EXPECT_DOUBLE_EQ(angle_by_id[0x4000], t.minute_angle());
  EXPECT_DOUBLE_EQ(angle_by_id[0x5000], t.hour_angle());
  EXPECT_EQ(text, "12.25");
}

TEST(CliClick, ReadoutHalvesSendTheirEvents) {
  struct Case {
    int x, y;
    std::string event, change;
  };
  // The left half of the readout sends the down event and the right half sends the up event, each
  // moving variable 336 by 1 from 12.25.
  const Case cases[] = {
      {100, 180, "event: clock_readout_down (0x100FE)", "variable 336 (clock_readout): 12.25 -> 11.25"},
      {200, 180, "event: clock_readout_up (0x100FD)", "variable 336 (clock_readout): 12.25 -> 13.25"},
  };
  for (const Case& c : cases) {
    const Outcome o = run("click " + clock_module + " " + std::to_string(c.x) + " " +
                          std::to_string(c.y) + " " + ClockTime{3, 0, 0}.vars());
    ASSERT_EQ(o.exit_code, 0) << o.err;
    EXPECT_NE(o.out.find(c.event), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(c.change), std::string::npos) << o.out;
  }
  // (150, 20) lies outside the readout, so the click shows only the help id and sends no event.
  const Outcome help_only = run("click " + clock_module + " 150 20");
  EXPECT_NE(help_only.out.find("help id: 0xA60A"), std::string::npos) << help_only.out;
  EXPECT_EQ(help_only.out.find("event:"), std::string::npos) << help_only.out;
}

TEST(CliEvents, ListsWhatTheClockEventsDo) {
  const Outcome o = run("events");
  ASSERT_EQ(o.exit_code, 0) << o.err;
  // The leading newline means only a line that starts with the id can match.
  const size_t line = o.out.find("\n0x100FE ");
  ASSERT_NE(line, std::string::npos) << o.out;
  // The substring runs from that line to the next newline, so "var 336" must appear on the 0x100FE
  // line itself.
  EXPECT_NE(o.out.substr(line, o.out.find('\n', line + 1) - line).find("var 336"),
            std::string::npos);
}

TEST(CliInspect, ShowsTheClockRecords) {
  const Outcome text = run("inspect " + clock_module);
  ASSERT_EQ(text.exit_code, 0) << text.err;
  for (const char* expected : {"Orvane.Clock", "font_face: \"Courier New\"", "tip_point", "0x100FE"})
    EXPECT_NE(text.out.find(expected), std::string::npos) << expected;
  const Outcome json = run("inspect " + clock_module + " --json");
  ASSERT_EQ(json.exit_code, 0) << json.err;
  const JsonValue records = JsonParser::parse(json.out);
  // The clock has six element records, and the first sits at x 0.
  EXPECT_EQ(records["elements"].array.size(), 6u);
  EXPECT_EQ(records["header"]["gauge_name"].string, "Orvane.Clock");
  EXPECT_EQ(records["elements"].array.at(0)["position"]["x"].number, 0);
}


TEST(CliPanel, ClicksSayWhatTheySentAndPlacementsAreChecked) {
  const fs::path dir = scratch_dir() / "panel_clicks";
  fs::create_directories(dir);
  fs::copy_file(clock_module, dir / "Orvane.Clock.gau", fs::copy_options::overwrite_existing);
  // Three native-width clocks sit at x 0, 300 and 500 in a 612-wide window. gauge01 overlaps
  // gauge00 by 6 pixels, and gauge02 ends at 806, past the window edge, while overlapping gauge01.
  std::ofstream(dir / "p.cfg") << "[Window00]\nsize_mm=612,302\n"
                                  "gauge00=Orvane.Clock!Orvane.Clock, 0, 0, 306\n"
                                  "gauge01=Orvane.Clock!Orvane.Clock, 300, 0, 306\n"
                                  "gauge02=Orvane.Clock!Orvane.Clock, 500, 0, 306\n";
  const Outcome o = run("panel " + quoted(dir / "p.cfg") +
                        " --width 612 --click 200,187 --click 610,300 -o " + quoted(dir / "p.png"));
  ASSERT_EQ(o.exit_code, 0) << o.err;
  // Warnings and click reports go to stderr only.
  EXPECT_EQ(o.out, "");
  // The bare prefix checks that at least one warning appears. In gauge02's own coordinates the
  // second click is at 610 - 500 = 110.
  for (const char* line :
       {"gaugehost: warning: " , "p.cfg:4: gauge01 (Orvane.Clock) overlaps gauge00 (Orvane.Clock)\n",
        "p.cfg:5: gauge02 (Orvane.Clock) reaches outside its 612 x 302 window\n",
        "p.cfg:5: gauge02 (Orvane.Clock) overlaps gauge01 (Orvane.Clock)\n",
        "gaugehost: click 200,187: gauge00 (Orvane.Clock) at (200, 187), sends "
        "clock_readout_up (0x100FD) value 0\n",
        // The gauge placed last is on top and takes the click.
        "gaugehost: click 610,300: gauge02 (Orvane.Clock) at (110, 300), sends nothing\n"})
    EXPECT_NE(o.err.find(line), std::string::npos) << line << "\nin:\n" << o.err;
  EXPECT_TRUE(fs::exists(dir / "p.png"));
}


// Every window side by side unless --window picks one; the panel file's
// warnings and the note on a module's letter case on stderr.
TEST(CliPanel, DrawsEveryWindowOrTheOneAskedFor) {
  const fs::path dir = scratch_dir() / "panel_windows";
  fs::create_directories(dir);
  fs::copy_file(clock_module, dir / "Orvane.Clock.gau", fs::copy_options::overwrite_existing);
  // Window00's gauge names its module in lower case. Window01 carries an unknown key and starts at
  // gauge01.
  std::ofstream(dir / "p.cfg") << "[Window00]\nsize_mm=300,300\n"
                                  "gauge00=orvane.clock!Orvane.Clock, 0, 0, 300\n"
                                  "[Window01]\nsize_mm=100,150\nzoom=2\n"
                                  "gauge01=Orvane.Clock!Orvane.Clock, 0, 0, 100\n";
  struct Case {
    std::string options;
    int width, height;
  };
  // The height is that of the tallest window drawn: 300 when both are drawn. With --window 1 only
  // the 100 × 150 window is drawn.
  const Case cases[] = {
      {"", 400 + 9, 300},  // 300 + 3 % of 300 + 100 units drawn 409 px wide
      {"--window 1", 100, 150},
      {"--window 0", 300, 300},
  };
  for (const Case& c : cases) {
    const Outcome o = run("panel " + quoted(dir / "p.cfg") + " " + c.options + " --width " +
                          std::to_string(c.width) + " -o " + quoted(dir / "p.png"));
    ASSERT_EQ(o.exit_code, 0) << o.err;
    Surface picture = read_png(dir / "p.png");
    EXPECT_EQ(cairo_image_surface_get_height(picture.get()), c.height) << c.options;
    // Both panel-file warnings concern Window01 and appear whichever window is drawn.
    for (const std::string& line :
         {"gaugehost: warning: " + (dir / "p.cfg").string() + ":6: unknown key 'zoom' in [Window01]\n",
          "gaugehost: warning: " + (dir / "p.cfg").string() +
              ":7: no gauge00 before gauge01: gauge01 is not loaded (a host reads gauges up to "
              "the first missing number)\n"})
      EXPECT_NE(o.err.find(line), std::string::npos) << line << "\nin:\n" << o.err;
    const std::string note = "gaugehost: note: " + (dir / "p.cfg").string() +
                             ":3: module 'orvane.clock' is the file Orvane.Clock.gau\n";
    // The letter-case note belongs to Window00's gauge, so it appears only when that window is
    // drawn.
    EXPECT_EQ(o.err.find(note) != std::string::npos, c.options != "--window 1") << o.err;
  }
  // The help text of every command that draws panels must state this default.
  for (const char* command : {"panel", "fly", "bench", "serve"})
    EXPECT_NE(run(std::string(command) + " --help").out.find("default: every window, side by side"),
              std::string::npos)
        << command;
}

TEST(CliState, FileNamesRoundTripThroughJson) {
  const fs::path dir = scratch_dir() / "names";
  fs::create_directories(dir);
  struct Case {
    std::string file;      // bytes of the file name
    std::string written;   // how the JSON text writes it
  } cases[] = {
      {"Uhr-\xC3\xA4.gau", "\"Uhr-\xC3\xA4.gau\""},  // UTF-8: as it is
      {"Uhr-\xE4.gau", "\"Uhr-\\udce4.gau\""},       // not UTF-8: escaped byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    // Each name is a copy of the clock, so only the file name differs between cases.
    fs::copy_file(clock_module, dir / c.file, fs::copy_options::overwrite_existing);
    const Outcome o = run("state " + quoted(dir / c.file));
    ASSERT_EQ(o.exit_code, 0) << o.err;
    // The raw JSON text is searched, so the exact escaping is what gets checked.
    EXPECT_NE(o.out.find("\"module\": " + c.written), std::string::npos) << o.out.substr(0, 200);
  }
  // A standard reader gets the UTF-8 name back unchanged.
  const nlohmann::json state = nlohmann::json::parse(run("state " + quoted(dir / cases[0].file)).out);
  EXPECT_EQ(state["module"].get<std::string>(), cases[0].file);
  // On a healthy run "stopped" is null, and the first variable read is clock_hours.
  EXPECT_TRUE(state["stopped"].is_null());
  EXPECT_EQ(state["variables_read"][0]["var_name"], "clock_hours");
}


TEST(CliJson, EventsAndClickAsJson) {
  const nlohmann::json events = nlohmann::json::parse(run("events --json").out);
  ASSERT_TRUE(events.is_array());
  bool speed_bug = false;
  for (const auto& e : events)
    if (e["event"] == 0x101F5) {
      speed_bug = true;
      EXPECT_TRUE(e["uses_value"]);
      EXPECT_EQ(e["effects"][0]["var_name"], "speed_bug");
    }
  EXPECT_TRUE(speed_bug);
  // The readout box's right half on the clock.
  const Outcome o = run("click " + clock_module + " 200 187 --json");
  ASSERT_EQ(o.exit_code, 0) << o.err;
  const nlohmann::json click = nlohmann::json::parse(o.out);
  EXPECT_EQ(click["event_sent"], 0x100FD);
  EXPECT_EQ(click["key_events"][0]["event"], 0x100FD);
  EXPECT_EQ(click["variables_changed"][0]["var_name"], "clock_readout");
  // With no --var 336 the up event moves the readout from 0 to 1.0, one step as in the 12.25 ->
  // 13.25 case.
  EXPECT_EQ(click["variables_changed"][0]["after"], 1.0);
}

}  // namespace
}  // namespace gh::render
