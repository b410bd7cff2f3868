/*
 * Checks the panel configuration reader. parse_panel_config turns text into windows that hold
 * gauge placements. It refuses bad input with a PanelConfigError whose message starts with the
 * given file name and the 1-based line number. load_panel_config and load_scenario read from a
 * path, and each refuses a path that is not a regular file. The placement test pins which sections
 * count as windows, how comments are skipped, which values are optional, and the line number kept
 * on each gauge.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "host/panel/panel_config.h"
#include "host/panel/scenario.h"
#include "host/pe/file_check.h"
#include "tests/panel/refusals.h"

namespace gh {
namespace {

TEST(PanelConfig, ReadsWindowsAndPlacements) {
  const char* text = R"(
[Views]
whatever=1
[Window00]
size_mm=1024, 768   ; design units
gauge00=Orvane.Clock!Orvane.Clock, 10, 20, 150
gauge01=Orvane_hsi!TK_ORVANE_HSI, 200.5, 20, 300, 280
gauge02=orvane_stall!orvane_stall, 5, 6
// another comment
[Window01]
size_mm=100,50
)";
  PanelConfig c = parse_panel_config(text, "p.cfg");
  ASSERT_EQ(c.windows.size(), 2u);
  const PanelWindow& w = c.windows[0];
  EXPECT_EQ(w.name, "Window00");
  EXPECT_EQ(w.width, 1024);
  EXPECT_EQ(w.height, 768);
  ASSERT_EQ(w.gauges.size(), 3u);
  EXPECT_EQ(w.gauges[0].module, "Orvane.Clock");
  EXPECT_EQ(w.gauges[1].gauge, "TK_ORVANE_HSI");
  // Gauge positions keep their fractions; 200.5 is read as given.
  EXPECT_EQ(w.gauges[1].x, 200.5);
  // gauge01 gives both width and height, so both optionals hold values. gauge02 gives only x and
  // y, so its width stays empty.
  EXPECT_EQ(*w.gauges[1].height, 280);
  EXPECT_FALSE(w.gauges[2].width.has_value());
  EXPECT_EQ(w.gauges[2].line, 8);
}

TEST(PanelConfig, ErrorsNameFileAndLine) {
  const Refusal cases[] = {
      {"[Window00]\nsize_mm=10,10\ngauge00=a!b, x, 2\n", "p.cfg:3: bad x 'x'"},
      {"[Window00]\nsize_mm=10,10\ngauge00=a!b, 1, 2, -5\n",
       "p.cfg:3: width must be greater than 0"},
      {"[Window00]\nsize_mm=10,10\ngauge00=a!b,1,2\ngauge00=a!b,3,4\n",
       "p.cfg:4: duplicate key gauge00 in [Window00]"},
      {"[Window00]\nsize_mm=10,10\ngauge00=ab, 1, 2\n",
       "p.cfg:3: expected 'module!gauge' but found 'ab'"},
      {"[Window00]\nsize_mm=10,10\ngauge00=a!b\n",
       "p.cfg:3: expected 'module!gauge, x, y[, width[, height]]' for gauge00"},
      {"[Window00]\ngauge00=a!b,1,2\n", "p.cfg:1: Window00 has no size_mm"},
      {"[Window00]\nsize_mm=10\n", "p.cfg:2: expected size_mm=W,H"},
      {"[Other]\nx=1\n", "p.cfg:2: no [WindowNN] section"},
      {"[Window00\n", "p.cfg:1: unterminated section header"},
      {"[Window00]\nsize_mm=10,10\nnonsense\n", "p.cfg:3: expected 'key=value'"},
      {"[Window00]\nsize_mm=10,10\n[window00]\nsize_mm=1,1\n",
       "p.cfg:3: duplicate section [window00]"},
      {"[Window00]\nsize_mm=10,1e999\n", "p.cfg:2: bad window height '1e999'"},
      // Hostile values: sizes and positions bounded, modules only by name.
      {"[Window00]\nsize_mm=1,1e9\n",
       "p.cfg:2: window height 1e9 is outside -100000..100000"},
      {"[Window00]\nsize_mm=10,10\ngauge00=a!b, 1e308, 2\n",
       "p.cfg:3: x 1e308 is outside -100000..100000"},
      {"[Window00]\nsize_mm=10,10\ngauge00=a!b, 1, 2, 1e300\n",
       "p.cfg:3: width 1e300 is outside -100000..100000"},
      {"[Window00]\nsize_mm=10,10\ngauge00=../gauges/a!b, 1, 2\n",
       "p.cfg:3: module '../gauges/a' is not a file name in the gauges folder"},
      {"[Window00]\nsize_mm=10,10\ngauge00=/tmp/a!b, 1, 2\n",
       "p.cfg:3: module '/tmp/a' is not a file name in the gauges folder"},
      {"[Window00]\nsize_mm=10,10\ngauge00=c:a!b, 1, 2\n",
       "p.cfg:3: module 'c:a' is not a file name in the gauges folder"},
      {"[Window00]\nsize_mm=10,10\ngauge00=..!b, 1, 2\n",
       "p.cfg:3: module '..' is not a file name in the gauges folder"},
      {"[Window00]\nsize_mm=10,10\ngauge00=a\x1b[2J!b, 1, 2\n",
       "p.cfg:3: module 'a\\x1B[2J' is not a file name in the gauges folder"},
      {"[Window00]\nsize_mm=10,10\ngauge00=a!b,1,1\ngauge01=a!b,1,1\ngauge02=a!b,1,1\ngauge03=a!b,1,1\ngauge04=a!b,1,1\ngauge05=a!b,1,1\ngauge06=a!b,1,1\ngauge07=a!b,1,1\ngauge08=a!b,1,1\ngauge09=a!b,1,1\ngauge10=a!b,1,1\ngauge11=a!b,1,1\ngauge12=a!b,1,1\ngauge13=a!b,1,1\ngauge14=a!b,1,1\ngauge15=a!b,1,1\ngauge16=a!b,1,1\ngauge17=a!b,1,1\ngauge18=a!b,1,1\ngauge19=a!b,1,1\ngauge20=a!b,1,1\ngauge21=a!b,1,1\ngauge22=a!b,1,1\ngauge23=a!b,1,1\ngauge24=a!b,1,1\ngauge25=a!b,1,1\ngauge26=a!b,1,1\ngauge27=a!b,1,1\ngauge28=a!b,1,1\ngauge29=a!b,1,1\ngauge30=a!b,1,1\ngauge31=a!b,1,1\ngauge32=a!b,1,1\ngauge33=a!b,1,1\ngauge34=a!b,1,1\ngauge35=a!b,1,1\ngauge36=a!b,1,1\ngauge37=a!b,1,1\ngauge38=a!b,1,1\ngauge39=a!b,1,1\ngauge40=a!b,1,1\ngauge41=a!b,1,1\ngauge42=a!b,1,1\ngauge43=a!b,1,1\ngauge44=a!b,1,1\ngauge45=a!b,1,1\ngauge46=a!b,1,1\ngauge47=a!b,1,1\ngauge48=a!b,1,1\ngauge49=a!b,1,1\ngauge50=a!b,1,1\ngauge51=a!b,1,1\ngauge52=a!b,1,1\ngauge53=a!b,1,1\ngauge54=a!b,1,1\ngauge55=a!b,1,1\ngauge56=a!b,1,1\ngauge57=a!b,1,1\ngauge58=a!b,1,1\ngauge59=a!b,1,1\ngauge60=a!b,1,1\ngauge61=a!b,1,1\ngauge62=a!b,1,1\ngauge63=a!b,1,1\ngauge64=a!b,1,1\n",
       "p.cfg:67: more than 64 gauges in [Window00]"},
  };
  expect_refused<PanelConfigError>(
      cases, [](const std::string& text) { parse_panel_config(text, "p.cfg"); });
}

TEST(PanelConfig, MissingFileIsOneLine) {
  EXPECT_THROW(load_panel_config("/nonexistent/panel.cfg"), PanelConfigError);
}

// Only regular files are read: a named pipe would block the reader for
// ever, a device never end, a directory is no panel or scenario. The check
// is made on the descriptor opened without blocking, so a file swapped for
// a pipe after a look is refused too.
TEST(PanelConfig, OnlyRegularFilesAreRead) {
  // The process id in the folder name keeps runs of this test in parallel processes from sharing
  // one pipe.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("panel_config_fifo_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string fifo = (dir / "panel.cfg").string();
  // If the pipe cannot be made, nothing below can test it, so the test stops here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A named pipe, a directory and a device must each be refused by the low-level reader and by
  // both loaders, with a reason containing "not a".
  for (const std::string& path : {fifo, dir.string(), std::string("/dev/zero")}) {
    const FileBytes read = read_regular_file(path, 1 << 20);
    EXPECT_NE(read.problem.find("not a"), std::string::npos) << path << ": " << read.problem;
    // A refused path yields no bytes at all, not a partial read.
    EXPECT_TRUE(read.bytes.empty());
    try {
      load_panel_config(path);
      // Reached only when loading returned instead of throwing.
      ADD_FAILURE() << "read " << path;
    } catch (const PanelConfigError& e) {
      EXPECT_NE(std::string(e.what()).find("not a"), std::string::npos) << e.what();
    }
    try {
      load_scenario(path);
      ADD_FAILURE() << "read " << path;
    } catch (const ScenarioError& e) {
      EXPECT_NE(std::string(e.what()).find("not a"), std::string::npos) << e.what();
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace gh
