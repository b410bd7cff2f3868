// gaugehost's command line, case by case: what a run exits with, what its
// one line (or its warnings) say, and what it writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/pe/pe_image.h"
#include "tests/support/gaugehost_runs.h"

namespace gh {
namespace {

namespace fs = std::filesystem;
using gauge_test::Outcome;
using gauge_test::scratch_dir;

// These paths come from the build: the built panel with its modules, and the folder of test
// fixtures.
const std::string dist = GAUGE_DIST_DIR;
const std::string panel = dist + "/panel.cfg";
const std::string clock_module = dist + "/Orvane.Clock.gau";
const std::string fixtures = FIXTURE_DIR;

// Every file a case writes goes into the scratch folder, so runs never write beside the shipped
// panel.
std::string out(const std::string& name) { return (scratch_dir() / name).string(); }

// Restarts the search one past each hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A copy of the clock whose hour-hand callback reads address 0 on its first
// update: a memory fault inside a routine.
std::string clock_reading_null() {
  // The program's own inspect output locates the callback, so the patch follows the module as it
  // was built.
  const Outcome records = gauge_test::run_gaugehost("inspect " + clock_module + " --json");
  const nlohmann::json json = nlohmann::json::parse(records.out);
  uint32_t callback = 0;
  for (const auto& e : json["elements"])
    if (e["resource_id"] == 0x5000) callback = e["value_callback"].get<uint32_t>();
  // Subtracting the module base turns the loaded address into an address relative to the image,
  // which is what the section table uses.
  const uint32_t rva = callback - json["module_base"].get<uint32_t>();
  std::string bytes = gauge_test::file_text(clock_module);
  const PeImage pe =
      PeImage::parse(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  // A section holding the address gives its file position as raw_offset + (rva - virtual_address).
  // For example, rva 0x1234 in a section at 0x1000 with raw offset 0x400 lands at byte 0x634.
  for (const PeSection& s : pe.sections)
    if (rva >= s.virtual_address && rva < s.virtual_address + s.raw_size) {
      const size_t at = s.raw_offset + (rva - s.virtual_address);
      const char mov_eax_from_0[] = {char(0xA1), 0, 0, 0, 0};
      // Five bytes are overwritten in place, so the file keeps its length and the rest of the
      // image stays as built.
      std::copy(std::begin(mov_eax_from_0), std::end(mov_eax_from_0), bytes.begin() + long(at));
    }
  // The copy keeps the module's file name because the fault cases expect that name in the message.
  const fs::path copy = scratch_dir() / "Orvane.Clock.gau";
  std::ofstream(copy, std::ios::binary) << bytes;
  return copy.string();
}

// One row of the command table. An empty list or an unset line count skips that check.
struct Case {
  const char* what;
  std::string arguments;
  int exit_code;
  std::vector<std::string> says = {};   // each somewhere on stderr
  std::vector<std::string> once = {};   // each exactly once on stderr
  std::vector<std::string> never = {};  // none on stderr
  std::optional<size_t> lines = {};     // stderr lines, when fixed
  std::string writes = {};              // a file the run leaves (or, failing, does not)
  std::vector<std::string> prints = {}; // each somewhere on stdout
};

TEST(CommandLine, EachCaseAsTheTableSays) {
  // A two-line scenario that sets variable 61 at two times; fly takes it as its positional
  // argument after the panel.
  const std::string scenario = out("flight.txt");
  std::ofstream(scenario) << "0 61=250\n60 61=260\n";
  const std::string faulting = clock_reading_null();
  // A panel whose only gauge comes from the fixtures folder; the case that uses it names that
  // folder with --gauges.
  const std::string hostile_panel = out("hostile.cfg");
  std::ofstream(hostile_panel) << "[Window00]\nsize_mm=200,100\n"
                                  "gauge00=HostileModule3!HostileModule, 0, 0, 100\n";
  // A high speed and a small width keep the fly runs that write animations short.
  const std::string fast = " --speed 600 --width 200";
  // The shipped panel in a folder without its modules.
  const std::string away = out("away.cfg");
  // A copy of the panel in the scratch folder has no modules beside it, so module lookup fails and
  // the message must point to --gauges.
  fs::copy_file(panel, away, fs::copy_options::overwrite_existing);
  const std::string text_file = out("notes.md");
  std::ofstream(text_file) << "# Notes\n";
  // Most rows expect exactly one stderr line. Quiet successes expect none, and the --help row
  // checks only stdout.
  const Case cases[] = {
      // One way to name the panel: first, or with -c.
      {"fly takes the panel first", "fly " + panel + " -o " + out("a.apng") + fast, 0,
       {out("a.apng") + ": apng"}, {}, {}, 1, out("a.apng")},
      {"fly takes the panel first, then a scenario",
       "fly " + panel + " " + scenario + " -o " + out("b.apng") + " --width 200", 0, {}, {}, {}, 1,
       out("b.apng")},
      {"fly keeps -c, with the scenario as the positional",
       "fly " + scenario + " -c " + panel + " -o " + out("c.apng") + " --width 200", 0, {}, {}, {},
       1, out("c.apng")},
      {"panel keeps -c", "panel -c " + panel + " --width 200 -o " + out("d.png"), 0, {}, {}, {}, 0,
       out("d.png")},
      {"bench keeps -c", "bench -c " + panel + " --frames 1 --runs 1 --warmup 0", 0},
      {"serve keeps -c", "serve -c " + out("missing.cfg"), 1, {"missing.cfg: no such file"}, {}, {},
       1},
      {"panel and -c both given", "panel " + panel + " -c " + panel + " -o " + out("e.png"), 2,
       {"unexpected argument"}, {}, {}, 1, out("e.png")},
      {"fly without a panel", "fly -o " + out("f.apng"), 2, {"no panel configuration given"}, {}, {},
       1, out("f.apng")},
      // The wrong kind of file, named as such.
      {"a module where a panel is expected", "panel " + clock_module + " -o " + out("g.png"), 2,
       {"is a gauge module, not a panel configuration"}, {}, {"key=value"}, 1, out("g.png")},
      {"a module where fly expects a panel", "fly " + clock_module + " -o " + out("h.apng"), 2,
       {"is a gauge module, not a panel configuration"}, {}, {}, 1, out("h.apng")},
      {"a scenario where a panel is expected", "fly " + scenario + " -o " + out("h2.apng"), 2,
       {"is not a panel configuration: it has no [WindowNN] section"}, {}, {"key=value"}, 1,
       out("h2.apng")},
      {"a module where bench expects a panel", "bench " + clock_module, 2,
       {"is a gauge module, not a panel configuration"}, {}, {}, 1},
      {"a panel where a module is expected", "render " + panel + " -o " + out("i.png"), 2,
       {"is a panel configuration, not a gauge module"}, {}, {"MZ"}, 1, out("i.png")},
      {"a panel where inspect expects a module", "inspect " + panel, 2,
       {"is a panel configuration, not a gauge module"}, {}, {}, 1},
      // Did you mean.
      {"a mistyped command", "rendr", 2, {"unknown command 'rendr' (did you mean 'render'?)"}, {}, {},
       1},
      {"a mistyped help topic", "help pannel", 2, {"did you mean 'panel'?"}, {}, {}, 1},
      {"a mistyped option", "render " + clock_module + " --widht 300 -o " + out("j.png"), 2,
       {"unknown option '--widht' (did you mean '--width'?)"}, {}, {}, 1, out("j.png")},
      {"part of a variable name", "render " + clock_module + " --var airspeed=250 -o " + out("k.png"),
       2, {"unknown variable 'airspeed' (did you mean 'indicated_airspeed'?)"}, {}, {}, 1},
      {"a mistyped variable name",
       "state " + clock_module + " --var clock_hour=3", 2,
       {"unknown variable 'clock_hour' (did you mean 'clock_hours'?)"}, {}, {}, 1},
      {"nothing close", "render " + clock_module + " --qqqqqq -o " + out("l.png"), 2,
       {"unknown option '--qqqqqq'"}, {}, {"did you mean"}, 1},
      // Settings that change nothing are named.
      {"a variable the gauge does not read",
       "render " + clock_module + " --var indicated_airspeed=250 -o " + out("m.png"), 0,
       {"warning: --var 61 (indicated_airspeed) changes nothing"}, {}, {}, 1, out("m.png")},
      {"a failure key no element fails on", "state " + clock_module + " --failure 99", 0,
       {"warning: --failure 99 changes nothing"}, {}, {}, 1},
      {"a variable a gauge of the panel reads",
       "panel " + panel + " --var indicated_airspeed=250 --failure 1 --width 200 -o " + out("n.png"),
       0, {}, {}, {"warning"}, 0, out("n.png")},
      {"a variable no gauge of the panel reads",
       "panel " + panel + " --var 999=1 --width 200 -o " + out("o.png"), 0,
       {"warning: --var 999 changes nothing"}, {}, {}, 1, out("o.png")},
      // The output's format from its extension.
      {"render refuses a JPEG name", "render " + clock_module + " -o " + out("p.jpg"), 2,
       {"unknown picture format '.jpg'", ".png"}, {}, {}, 1, out("p.jpg")},
      {"panel refuses a JPEG name", "panel " + panel + " -o " + out("q.jpg"), 2,
       {"unknown picture format '.jpg'", ".png"}, {}, {}, 1, out("q.jpg")},
      {"fly refuses a JPEG name, listing its formats", "fly " + panel + " -o " + out("r.jpg"), 2,
       {"unknown output format 'jpg'", ".apng", ".mp4", ".webm", ".gif"}, {}, {}, 1, out("r.jpg")},
      {"fly refuses a format the extension contradicts",
       "fly " + panel + " -o " + out("r2.mp4") + " --format gif", 2,
       {"--format gif does not match the extension"}, {}, {}, 1, out("r2.mp4")},
      {"fly writes MP4 for .mp4, the encoder quiet", "fly " + panel + " -o " + out("s.mp4") + fast,
       0, {out("s.mp4") + ": mp4"}, {}, {"libx264", "kb/s"}, 1, out("s.mp4")},
      // A fault says where once.
      {"a memory fault in a routine", "render " + faulting + " -o " + out("t.png"), 3,
       {"stopped: Orvane.Clock.gau", "memory fault reading 0x0"}, {"update routine", "Orvane.Clock.gau"},
       {}, 1, out("t.png")},
      {"a service that names itself", "state " + fixtures + "/HostileModule8.gau", 3,
       {"trap msvcrt._snprintf failed"}, {"_snprintf", "update routine"}, {}, 1},
      {"a gauge of a panel that stops", "panel " + hostile_panel + " --gauges " + fixtures +
       " --width 200 -o " + out("v.png"), 3,
       {"stopped: gauge00: HostileModule3.gau: update routine: CPU exception"}, {"HostileModule"},
       {}, 1, out("v.png")},
      {"a gauge with no picture", "render " + fixtures + "/HostileModule0.gau -o " + out("u.png"),
       1, {"HostileModule0.gau: the gauge has no size"}, {"HostileModule0.gau"}, {}, 1,
       out("u.png")},

      // What was expected, when something else was given.
      {"a text where a module is expected", "render " + text_file + " -o " + out("w.png"), 2,
       {"notes.md is not a gauge module: a .gau file was expected"}, {}, {"MZ", "PE"}, 1,
       out("w.png")},
      {"a panel whose modules are not beside it", "panel " + away + " -o " + out("x.png"), 1,
       {"unknown module 'orvane_airspeed'", "name it with --gauges DIR"}, {}, {}, 1, out("x.png")},
      {"a --gauges folder that is not there",
       "panel " + panel + " --gauges " + out("no_such_folder") + " -o " + out("y.png"), 2,
       {"--gauges " + out("no_such_folder") + ": no such folder"}, {}, {"unknown module"}, 1,
       out("y.png")},
      {"the overview names every format fly writes", "--help", 0, {}, {}, {}, 0, {},
       {"fly", "APNG", "MP4", "WebM", "GIF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": gaugehost " + c.arguments);
    // Each row runs the program anew, so one case's files or messages cannot carry over to the
    // next.
    const Outcome o = gauge_test::run_gaugehost(c.arguments);
    EXPECT_EQ(o.exit_code, c.exit_code) << o.err;
    for (const std::string& s : c.says) EXPECT_NE(o.err.find(s), std::string::npos) << s << " in\n" << o.err;
    for (const std::string& s : c.once) EXPECT_EQ(count_of(o.err, s), 1u) << s << " in\n" << o.err;
    for (const std::string& s : c.never) EXPECT_EQ(o.err.find(s), std::string::npos) << s << " in\n" << o.err;
    for (const std::string& s : c.prints) EXPECT_NE(o.out.find(s), std::string::npos) << s << " in\n" << o.out;
    // The line count is checked only when the row fixes it.
    if (c.lines) {
      EXPECT_EQ(size_t(std::count(o.err.begin(), o.err.end(), '\n')), *c.lines) << o.err;
    }
    // Anything on stderr, whether an error or a warning, must begin with the program's name.
    if (!o.err.empty()) {
      EXPECT_EQ(o.err.rfind("gaugehost: ", 0), 0u) << o.err;
    }
    // The named output must exist exactly when the run succeeds or stops on a fault (exit 3),
    // which still leaves its picture; every other failure must leave no file.
    if (!c.writes.empty()) {
      EXPECT_EQ(fs::exists(c.writes), c.exit_code == 0 || c.exit_code == 3);
    }
  }
}

// Every command that takes a file, given a named pipe nobody writes (or,
// for an output, nobody reads): one line naming it and a non-zero exit,
// never a wait. A hung run is killed after ten seconds and fails.
TEST(CommandLine, ANamedPipeInEveryFilePlaceIsRefusedAtOnce) {
  // All the pipes live in their own folder; gauges/ stands in as a --gauges folder whose module is
  // a pipe.
  const fs::path dir = scratch_dir() / "pipes";
  fs::create_directories(dir / "gauges");
  // mkfifo creates a pipe readable and writable by the owner only; a failure is reported, but the
  // path is still returned so the remaining cases run.
  const auto pipe = [&](const std::string& name) {
    const fs::path p = dir / name;
    EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0) << p;
    return p.string();
  };
  const std::string module = pipe("pipe.gau"), config = pipe("pipe.cfg"), scenario = pipe("pipe.txt"),
                    recording = pipe("pipe.csv"), map = pipe("pipe.map"), png = pipe("pipe.png"),
                    apng = pipe("pipe.apng"), mp4 = pipe("pipe.mp4"), trace = pipe("pipe.jsonl");
  // No one keeps these two paths: they are reached only through the panel files written below, as
  // the background picture and as the module.
  pipe("board.bmp");
  pipe("gauges/Orvane.Clock.gau");
  // A panel whose background picture, and one whose module, is a pipe.
  const std::string with_board = (dir / "board.cfg").string(), with_module = (dir / "module.cfg").string();
  std::ofstream(with_board) << "[Window00]\nsize_mm=100,100\nfile=board.bmp\n";
  std::ofstream(with_module) << "[Window00]\nsize_mm=100,100\ngauge00=Orvane.Clock!Orvane.Clock, 0, 0, 50\n";
  // A real recorded feed, so that in the feed-map cases only the map is a pipe.
  const std::string recorded = fs::path(FEED_DATA_DIR) / "c172p-approach-10hz.csv";
  const std::string png_out = out("pipe-out.png"), apng_out = out("pipe-out.apng");
  const struct {
    const char* what;
    std::string arguments, says;
  } cases[] = {
      {"render's module", "render " + module + " -o " + png_out, "is a named pipe"},
      {"state's module", "state " + module, "is a named pipe"},
      {"inspect's module", "inspect " + module, "is a named pipe"},
      {"click's module", "click " + module + " 10 10", "is a named pipe"},
      {"serve's module", "serve " + module, "is a named pipe"},
      {"panel's file", "panel " + config + " -o " + png_out, "is a named pipe"},
      {"panel's -c", "panel -c " + config + " -o " + png_out, "is a named pipe"},
      {"fly's panel", "fly " + config + " -o " + apng_out, "is a named pipe"},
      {"bench's panel", "bench " + config, "is a named pipe"},
      {"serve's panel", "serve " + config, "is a named pipe"},
      {"a panel's module", "panel " + with_module + " --gauges " + (dir / "gauges").string() + " -o " + png_out,
       "is a named pipe"},
      {"a panel's background picture", "panel " + with_board + " -o " + png_out, "named pipe"},
      {"fly's scenario", "fly " + panel + " " + scenario + " -o " + apng_out, "is a named pipe"},
      {"serve's scenario", "serve " + panel + " --scenario " + scenario, "is a named pipe"},
      {"fly's recorded feed", "fly " + panel + " --feed " + recording + " -o " + apng_out,
       "a named pipe has no length"},
      {"fly's feed map", "fly " + panel + " --feed " + recorded + " --feed-map " + map + " -o " + apng_out,
       "is a named pipe"},
      {"serve's feed map", "serve " + panel + " --feed udp:0 --feed-map " + map, "is a named pipe"},
      {"feed's map", "feed flightgear-protocol --map " + map, "is a named pipe"},
      {"render's output", "render " + clock_module + " -o " + png, "a named pipe nobody reads"},
      {"panel's output", "panel " + panel + " --width 200 -o " + png, "a named pipe nobody reads"},
      {"fly's animation", "fly " + panel + " --speed 600 --width 200 -o " + apng, "a named pipe nobody reads"},
      {"fly's video", "fly " + panel + " --speed 600 --width 200 -o " + mp4, "a named pipe nobody reads"},
      {"fly's trace", "fly " + panel + " --speed 600 --trace " + trace, "a named pipe nobody reads"},
  };
  // Times one run with a ten-second limit passed to the runner, and returns the elapsed seconds
  // while filling in the outcome.
  const auto seconds_of = [](const std::string& arguments, Outcome& o) {
    const auto start = std::chrono::steady_clock::now();
    o = gauge_test::run_gaugehost(arguments, 10);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": gaugehost " + c.arguments);
    // Within two seconds of what starting the program takes now (on a
    // loaded machine that alone may take a second).
    Outcome version, o;
    // Start-up is measured again before each case, so the two-second allowance follows the
    // machine's current load.
    const double start_up = seconds_of("--version", version);
    const double seconds = seconds_of(c.arguments, o);
    std::printf("%-30s %.2f s (starting: %.2f s)\n", c.what, seconds, start_up);
    EXPECT_NE(o.exit_code, 0);
    // 128 + SIGKILL is the exit status the runner reports for a process killed by that signal,
    // which is how the time limit shows up.
    EXPECT_NE(o.exit_code, 128 + SIGKILL) << "hung";
    // The allowance is taken after start-up is subtracted, so only time spent waiting on the pipe
    // counts against it.
    EXPECT_LT(seconds - start_up, 2.0);
    // A refusal is one line: the program's name, the path and why it was refused.
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_EQ(o.err.rfind("gaugehost: ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
  }
}

}  // namespace
}  // namespace gh
