// Panel files as aircraft have them: every window's keys read, warnings
// with file and line, and edits written back changing only their lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include "host/panel/panel_config.h"

namespace gh {
namespace {

// Shaped like the panel files aircraft ship with: several windows with
// background pictures, titles, views, a virtual cockpit, comments of both
// kinds, odd spacing and letter case, and bytes that are not UTF-8.
const std::string crlf_file =
    "// Twin-jet panel\r\n"
    "[Window Titles]\r\n"
    "Window00=Main Panel\r\n"
    "Window01=Overhead\r\n"
    "\r\n"
    "[VIEWS]\r\n"
    "VIEW_FORWARD_DIR=10.0, 0.0, 0.0\r\n"
    "VIEW_FORWARD_WINDOWS=MAIN_PANEL\r\n"
    "\r\n"
    "[Window00]\r\n"
    "file=main.bmp\r\n"
    "size_mm=1024,768\r\n"
    "position=7\r\n"
    "visible=1\r\n"
    "ident=MAIN_PANEL\r\n"
    "window_size_ratio=1.000\r\n"
    "\r\n"
    "; flight instruments\r\n"
    "gauge00=Orvane_airspeed!Orvane Airspeed Indicator, 20, 20, 190  ; left\r\n"
    "gauge01=Orvane.Clock!Orvane.Clock,  35, 415, 130\r\n"
    "gauge02=Orvane_hsi!TK_ORVANE_HSI, 215, 200, 230, 228\r\n"
    "\r\n"
    "[Window01]\r\n"
    "file=overhead.bmp\r\n"
    "size_mm=400, 200\r\n"
    "visible=0\r\n"
    "ident=10050\r\n"
    "gauge00=orvane_stall!orvane_stall, 10, 10, 70\r\n"
    "gauge01=orvane_reverser!orvane_reverser, 100, 10, 110\r\n"
    "\r\n"
    "[Vcockpit01]\r\n"
    "file=$vc01\r\n"
    "size_mm=512,512\r\n"
    "gauge00=Orvane.Clock!Orvane.Clock, 0, 0, 128, 128\r\n"
    "\r\n"
    "[Default View]\r\n"
    "X=0\r\n"
    "Y=0\r\n"
    "SIZE_X=8192\r\n"
    "SIZE_Y=2800\r\n";

// Starts with a UTF-8 byte order mark, mixes letter case in keys, puts a tab inside values, uses a
// '#' comment, holds Latin-1 bytes in a non-window section and has no final line ending. The edit
// test checks that the mark survives and that a gauge appended after the unterminated last line
// still gets its own line.
const std::string lf_file =
    "\xEF\xBB\xBF; panel with a UTF-8 mark and a caf\xC3\xA9 comment\n"
    "[Window00]\n"
    "SIZE_MM=100,50\n"
    "Gauge00=a!b,1,2,3\n"
    "GAUGE01=a!b,\t4 , 5\n"
    "// comment between\n"
    "gauge02=a!b, 6, 7, 8, 9 # hash comment\n"
    "\n"
    "[Color]\n"
    "Day=255,255,255\n"
    "Night=\xE9\xE8 latin-1 bytes\n"
    "[Window01]\n"
    "size_mm=10,10\n"
    "gauge00=c!d, 0, 0";  // no final line ending

// Names a background picture but gives no size_mm. Unlike the refused case without file=, this
// text parses, and here only its bytes are checked.
const std::string bare_file =
    "[Window00]\r\n"
    "file=panel.bmp\r\n"
    "gauge00=a!b, 1, 1\r\n";

// Hand-edited: spaces around '=', lower-case sections, tabs, trailing
// blanks and blank lines at the end.
const std::string spaced_file =
    "[fltsim]\n"
    "title = My Jet  \n"
    "\n"
    "[window00]\n"
    "size_mm = 640 , 480\t\n"
    "gauge00 = a!b , 1 , 2 , 3   \n"
    "\tgauge01\t=\tc!d, 4, 5\n"
    "\n\n   \n";

// Loading and saving without an edit gives the same bytes.
TEST(PanelFile, UneditedWindowsGiveTheSameBytes) {
  // With no edit, rewrite_panel_text returns the input byte for byte. That covers CRLF endings,
  // the byte order mark, a missing final line ending and hand spacing.
  for (const std::string& text : {crlf_file, lf_file, bare_file, spaced_file}) {
    const PanelConfig c = parse_panel_config(text, "p.cfg");
    EXPECT_EQ(rewrite_panel_text(c, c.windows), text) << text;
  }
}

TEST(PanelFile, ReadsEveryWindowWithItsKeys) {
  const PanelConfig c = parse_panel_config(crlf_file, "aircraft/panel/panel.cfg");
  // Only [WindowNN] sections become windows. [Vcockpit01] has a size and gauges but is not
  // counted.
  ASSERT_EQ(c.windows.size(), 2u);  // [Vcockpit01] is no window
  const PanelWindow& main = c.windows[0];
  // The title comes from the [Window Titles] entry with the window's name, and the background from
  // file=.
  EXPECT_EQ(main.title, "Main Panel");
  EXPECT_EQ(main.background, "main.bmp");
  EXPECT_EQ(main.position, "7");
  EXPECT_EQ(main.visible, "1");
  EXPECT_EQ(main.ident, "MAIN_PANEL");
  EXPECT_EQ(main.width, 1024);
  ASSERT_EQ(main.gauges.size(), 3u);
  EXPECT_EQ(main.gauges[0].gauge, "Orvane Airspeed Indicator");
  const PanelWindow& overhead = c.windows[1];
  EXPECT_EQ(overhead.title, "Overhead");
  EXPECT_EQ(overhead.visible, "0");
  EXPECT_EQ(overhead.ident, "10050");
  EXPECT_EQ(overhead.height, 200);
  // The picture path is the panel file's folder joined with the file= value: aircraft/panel plus
  // overhead.bmp.
  EXPECT_EQ(background_path(c, overhead), "aircraft/panel/overhead.bmp");
  // [VIEWS] and [Default View] keys raise no unknown-key warning, because keys are only checked in
  // window sections.
  EXPECT_TRUE(c.warnings.empty()) << c.warnings.front();

  const PanelConfig lf = parse_panel_config(lf_file, "p.cfg");
  EXPECT_EQ(lf.windows[0].gauges.size(), 3u);
  // lf_file has no [Window Titles] section and no file= key, so both strings stay empty.
  EXPECT_EQ(lf.windows[0].title, "");
  EXPECT_EQ(lf.windows[0].background, "");
  // "6, 7, 8, 9 # hash comment" gives height 9, so a '#' comment is cut off like ';'.
  EXPECT_EQ(*lf.windows[0].gauges[2].height, 9);
}

// The lines an edit must change, and no other.
std::vector<std::string> lines(const std::string& text) {
  // Splits on '\n' only, so each line of CRLF text keeps its '\r'. The expected lines below
  // therefore end in "\r", and a last line without '\n' is still returned.
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(PanelFile, EditsChangeOnlyTheirLines) {
  const PanelConfig c = parse_panel_config(crlf_file, "p.cfg");
  std::vector<PanelWindow> w = c.windows;
  // gauge01's x goes from 35 to 85. Only that number changes on its line, as expected[19] shows.
  w[0].gauges[1].x += 50;                                  // moved
  w[0].gauges[2].width = 115;                              // resized
  w[0].gauges[2].height = 114;
  w[1].gauges.erase(w[1].gauges.begin());                  // removed
  // The new gauge has width 60 and no height, so its line carries four values. It is inserted at
  // index 21, right after Window00's last gauge and before the blank line, and that shift moves
  // every later index down by one.
  w[0].gauges.push_back({.key = "gauge03", .module = "orvane_flaps", .gauge = "orvane_flaps",
                         .x = 770, .y = 200.5, .width = 60, .height = std::nullopt});  // added
  w[1].width = 420;                                        // window resized
  const std::string out = rewrite_panel_text(c, w);

  std::vector<std::string> expected = lines(crlf_file);
  // Changed gauge lines keep the ", " spacing they had, while the rewritten size_mm is written as
  // "420,200" without its original space.
  expected[19] = "gauge01=Orvane.Clock!Orvane.Clock, 85, 415, 130\r";
  expected[20] = "gauge02=Orvane_hsi!TK_ORVANE_HSI, 215, 200, 115, 114\r";
  expected.insert(expected.begin() + 21, "gauge03=orvane_flaps!orvane_flaps, 770, 200.5, 60\r");
  expected[25] = "size_mm=420,200\r";
  expected.erase(expected.begin() + 28);  // Window01's gauge00
  EXPECT_EQ(lines(out), expected);
  // The first '\n' is preceded by '\r', and the count check below shows every line, the added one
  // too, ends in CRLF.
  EXPECT_EQ(out.find("\n") - 1, out.find("\r\n"));  // CRLF kept, also for the new line
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(out.begin(), out.end(), '\r'));

  // A comment after a changed value stays; the values' own spacing style too.
  std::vector<PanelWindow> moved = c.windows;
  // Only y changes from 20 to 21; the two spaces and "; left" after the value stay.
  moved[0].gauges[0].y = 21;
  EXPECT_NE(rewrite_panel_text(c, moved).find(
                "gauge00=Orvane_airspeed!Orvane Airspeed Indicator, 20, 21, 190  ; left\r\n"),
            std::string::npos);
  const PanelConfig lf = parse_panel_config(lf_file, "p.cfg");
  std::vector<PanelWindow> lw = lf.windows;
  lw[0].gauges[0].x = 1.25;
  // Window01's last line "gauge00=c!d, 0, 0" had no line ending. The tail shows it gains '\n', and
  // the new gauge01 follows with ", " spacing like that line.
  lw[1].gauges.push_back({.key = "gauge01", .module = "c", .gauge = "d", .x = 1, .y = 2});
  const std::string lout = rewrite_panel_text(lf, lw);
  // The key keeps its case "Gauge00", and the compact "a!b,1,2,3" style gets no spaces added; only
  // 1 becomes 1.25.
  EXPECT_NE(lout.find("\nGauge00=a!b,1.25,2,3\n"), std::string::npos) << lout;
  const std::string tail = "\ngauge00=c!d, 0, 0\ngauge01=c!d, 1, 2\n";
  EXPECT_EQ(lout.substr(lout.size() - tail.size()), tail);
  // rfind with position 0 checks that the byte order mark is still at the very start.
  EXPECT_EQ(lout.rfind("\xEF\xBB\xBF", 0), 0u);

  // Hand spacing: the key side and what follows the value stay.
  const PanelConfig sp = parse_panel_config(spaced_file, "p.cfg");
  std::vector<PanelWindow> sw = sp.windows;
  sw[0].gauges[0].y = 7;
  sw[0].gauges[1].x = 40;
  sw[0].height = 500;
  std::string hand = spaced_file;
  // The expected text replaces only the value parts of the original. " = " around the key, the tab
  // before gauge01, the tab after '=' and the trailing blanks all stay. size_mm becomes "640,500"
  // and the gauge values take ", " spacing.
  hand.replace(hand.find("640 , 480"), 9, "640,500");
  hand.replace(hand.find("a!b , 1 , 2 , 3"), 15, "a!b, 1, 7, 3");
  hand.replace(hand.find("c!d, 4, 5"), 9, "c!d, 40, 5");
  EXPECT_EQ(rewrite_panel_text(sp, sw), hand);
}

// A gauge is its line: reordered, renumbered or moved, it takes its whole
// line with it, trailing comment and all.
TEST(PanelFile, GaugesKeepTheirWholeLines) {
  // Window00 has trailing comments in three styles and a "// engines" line between gauge01 and
  // gauge02. Window01 follows so the test can check that edits in Window00 leave it alone.
  const std::string text =
      "[Window00]\r\n"
      "size_mm=800,400\r\n"
      "gauge00=orvane_airspeed!Orvane Airspeed Indicator, 20, 20, 150 ; airspeed\r\n"
      "gauge01=Orvane_hsi!TK_ORVANE_HSI, 200, 20, 120   ; HSI\r\n"
      "// engines\r\n"
      "gauge02=orvane_stall!orvane_stall, 400, 20, 60 // stall\r\n"
      "gauge03=Orvane.Trim!Orvane.Trim.gau, 600, 20, 40\r\n"
      "[Window01]\r\n"
      "size_mm=300,200\r\n"
      "gauge00=orvane_reverser!orvane_reverser, 10, 10, 110 ; reverser\r\n";
  const PanelConfig c = parse_panel_config(text, "p.cfg");
  struct Case {
    const char* what;
    std::function<void(std::vector<PanelWindow>&)> change;
    // The got lines after dropping the two Window00 header lines and Window01's three lines.
    std::vector<std::string> lines;  // Window00's gauge lines and what is between them
    RewriteCounts counts;
  };
  const Case cases[] = {
      {"swapped: the airspeed over the HSI",
       [](auto& w) {
         auto& g = w[0].gauges;
         // Swapping the placements and then swapping their keys back keeps the keys in order while
         // the two gauges trade numbers. Each gauge's whole line, comment included, moves with it,
         // which counts as 2 changed.
         std::swap(g[0], g[1]);
         std::swap(g[0].key, g[1].key);
       },
       {"gauge00=Orvane_hsi!TK_ORVANE_HSI, 200, 20, 120   ; HSI",
        "gauge01=orvane_airspeed!Orvane Airspeed Indicator, 20, 20, 150 ; airspeed", "// engines",
        "gauge02=orvane_stall!orvane_stall, 400, 20, 60 // stall",
        "gauge03=Orvane.Trim!Orvane.Trim.gau, 600, 20, 40"},
       {.changed = 2}},
      {"deleted in the middle, the later gauges renumbered",
       [](auto& w) {
         auto& g = w[0].gauges;
         // Removing the HSI and renumbering stall to gauge01 and trim to gauge02 counts as 2
         // changed and 1 removed. The stall's x also changes, and "// engines" stays above it.
         g.erase(g.begin() + 1);
         g[1].key = "gauge01";
         g[2].key = "gauge02";
         g[1].x = 401;
       },
       {"gauge00=orvane_airspeed!Orvane Airspeed Indicator, 20, 20, 150 ; airspeed", "// engines",
        "gauge01=orvane_stall!orvane_stall, 401, 20, 60 // stall",
        "gauge02=Orvane.Trim!Orvane.Trim.gau, 600, 20, 40"},
       {.changed = 2, .removed = 1}},
      {"added, then moved under the stall light: after the line before it",
       [](auto& w) {
         auto& g = w[0].gauges;
         // The new flaps gauge takes number 02, and the stall and trim lines are renumbered to 03
         // and 04. It is written after gauge01's line, so it lands before "// engines", giving 2
         // changed and 1 added.
         g.insert(g.begin() + 2, GaugePlacement{.key = "gauge02", .module = "orvane_flaps",
                                                .gauge = "orvane_flaps", .x = 700, .y = 300,
                                                .width = 60});
         g[3].key = "gauge03";
         g[4].key = "gauge04";
       },
       {"gauge00=orvane_airspeed!Orvane Airspeed Indicator, 20, 20, 150 ; airspeed",
        "gauge01=Orvane_hsi!TK_ORVANE_HSI, 200, 20, 120   ; HSI",
        "gauge02=orvane_flaps!orvane_flaps, 700, 300, 60", "// engines",
        "gauge03=orvane_stall!orvane_stall, 400, 20, 60 // stall",
        "gauge04=Orvane.Trim!Orvane.Trim.gau, 600, 20, 40"},
       {.changed = 2, .added = 1}},
  };
  for (const Case& k : cases) {
    std::vector<PanelWindow> w = c.windows;
    k.change(w);
    RewriteCounts counts;
    const std::string out = rewrite_panel_text(c, w, &counts);
    std::vector<std::string> got = lines(out);
    // Every line ends in CRLF, as checked below, so dropping the last character removes exactly
    // the '\r'.
    for (std::string& l : got) l.pop_back();  // the CR
    // got.begin() + 2 skips "[Window00]" and size_mm; the last three lines must be Window01,
    // unchanged.
    EXPECT_EQ(std::vector<std::string>(got.begin() + 2, got.end() - 3), k.lines) << k.what;
    EXPECT_EQ(std::vector<std::string>(got.end() - 3, got.end()),
              (std::vector<std::string>{"[Window01]", "size_mm=300,200",
                                        "gauge00=orvane_reverser!orvane_reverser, 10, 10, 110 ; reverser"}))
        << k.what;
    EXPECT_EQ(std::make_tuple(counts.changed, counts.added, counts.removed),
              std::make_tuple(k.counts.changed, k.counts.added, k.counts.removed))
        << k.what;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(out.begin(), out.end(), '\r'));
  }
  // changed starts at -1, so a zero sum proves the rewrite sets the counts rather than leaving
  // them as they were.
  RewriteCounts none{.changed = -1};
  EXPECT_EQ(rewrite_panel_text(c, c.windows, &none), text);
  EXPECT_EQ(none.changed + none.added + none.removed, 0);
}

// An edit that would not read back is refused and nothing is written.
TEST(PanelFile, EditsThatDoNotReadBackAreRefused) {
  const PanelConfig c = parse_panel_config(crlf_file, "p.cfg");
  struct Case {
    const char* what;
    std::vector<PanelWindow> windows;
    const char* message;
  };
  std::vector<Case> cases;
  // Each case edits a fresh copy of c.windows, so c stays as parsed and every refusal stems from
  // its own change alone.
  auto edit = [&](const char* what, auto change, const char* message) {
    std::vector<PanelWindow> w = c.windows;
    change(w);
    cases.push_back({what, w, message});
  };
  edit("path as module", [](auto& w) { w[0].gauges[0].module = "../x"; },
       "p.cfg:19: module '../x' is not a file name in the gauges folder");
  // "gaugeX" would not parse back to the same placement, so the whole rewrite is refused without a
  // line number.
  edit("bad key", [](auto& w) { w[0].gauges.push_back({.key = "gaugeX", .module = "a", .gauge = "b"}); },
       "p.cfg: Window00 gaugeX does not read back as edited");
  edit("twice", [](auto& w) { w[0].gauges.push_back(w[0].gauges[0]); },
       "p.cfg: gauge key gauge00 appears twice in Window00");
  edit("window gone", [](auto& w) { w.pop_back(); }, "p.cfg: the edit has 1 windows, the file 2");
  // was names the key a placement came from. A key the window lacks, or one claimed by two
  // placements, is refused.
  edit("from no gauge", [](auto& w) { w[0].gauges[0].was = "gauge09"; },
       "p.cfg: Window00 has no gauge gauge09 for gauge00");
  edit("one line twice", [](auto& w) { w[0].gauges[1].was = "gauge00"; },
       "p.cfg: Window00 gauge00 is edited twice");
  edit("negative size", [](auto& w) { w[0].width = -1; },
       "p.cfg:12: window width must be greater than 0");
  for (const Case& k : cases) {
    try {
      // Every refusal is a throw, so no rewritten text is returned.
      rewrite_panel_text(c, k.windows);
      ADD_FAILURE() << "accepted: " << k.what;
    } catch (const PanelConfigError& e) {
      EXPECT_EQ(std::string(e.what()), k.message) << k.what;
    }
  }
}

TEST(PanelFile, WarningsNameFileAndLine) {
  struct Case {
    const char* text;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"[Window00]\nsize_mm=10,10\ngauge00=a!b,1,1\ngauge02=a!b,1,1\n",
       {"p.cfg:4: no gauge01 before gauge02: gauge02 is not loaded (a host reads gauges up to "
        "the first missing number)"}},
      {"[Window00]\nsize_mm=10,10\ngauge01=a!b,1,1\n",
       {"p.cfg:3: no gauge00 before gauge01: gauge01 is not loaded (a host reads gauges up to "
        "the first missing number)"}},
      {"[Window00]\nsize_mm=10,10\ngauge00=a!b,1,1\ngauge04=a!b,1,1\ngauge02=a!b,1,1\n"
       "gauge03=a!b,1,1\n",
       {"p.cfg:5: no gauge01 before gauge02: gauge02 and 2 gauge(s) after it are not loaded (a "
        "host reads gauges up to the first missing number)"}},
      {"[Window00]\nsize_mm=10,10\ngauge00=a!b,1,1\ngauge0=a!b,1,1\ngauge01=a!b,1,1\n",
       {"p.cfg:4: gauge0 repeats gauge number 0 of gauge00 (line 3)"}},
      {"[Window00]\nsize_mm=10,10\nsizemm=3\nvisible=1\nfoo=bar ; x\n",
       {"p.cfg:3: unknown key 'sizemm' in [Window00]",
        "p.cfg:5: unknown key 'foo' in [Window00]"}},
      // Other sections' keys are theirs.
      {"[Views]\nfoo=1\n[Window00]\nsize_mm=10,10\ngauge00=a!b,1,1\n", {}},
  };
  for (const Case& k : cases)
    EXPECT_EQ(parse_panel_config(k.text, "p.cfg").warnings, k.warnings) << k.text;
}

// Which gauges a host loads: those numbered before the first gap, in
// every window on its own. The panel loads exactly these (Panel tests).
TEST(PanelFile, GaugesAfterAGapAreNotLoaded) {
  // Window00 has 00, 01, 03, 02 and 05. Numbers 0 to 3 leave no gap, so those four load in file
  // order, and 05 follows the missing 04. Window01 starts at 01 and loads nothing. Each window is
  // checked on its own.
  const PanelConfig c = parse_panel_config(
      "[Window00]\nsize_mm=10,10\ngauge00=a!b,1,1\ngauge01=a!b,1,1\ngauge03=a!b,1,1\n"
      "gauge02=a!b,1,1\ngauge05=a!b,1,1\n"
      "[Window01]\nsize_mm=10,10\ngauge01=a!b,1,1\n[Window02]\nsize_mm=10,10\ngauge00=a!b,1,1\n",
      "p.cfg");
  std::vector<std::vector<std::string>> loaded;
  for (const PanelWindow& w : c.windows) {
    loaded.emplace_back();
    for (const GaugePlacement& g : w.gauges)
      if (g.loaded) loaded.back().push_back(g.key);
  }
  EXPECT_EQ(loaded, (std::vector<std::vector<std::string>>{
                        {"gauge00", "gauge01", "gauge03", "gauge02"}, {}, {"gauge00"}}));
}

// The precision a file writes its numbers with, and the layout warnings
// that must not come from rounding to it.
TEST(PanelFile, NumbersAtTheFilesOwnPrecision) {
  // decimals is the most decimal places among window sizes and gauge values. 20.5 gives 1, 800.25
  // gives 2, and 1.5e-1 is 0.15, so 2. foo=0.125 is no layout number and leaves 0.
  const std::pair<const char*, int> decimals[] = {
      {"size_mm=800,400\ngauge00=a!b, 20, 20, 150\n", 0},
      {"size_mm=800,400\ngauge00=a!b, 20, 20.5, 150\n", 1},
      {"size_mm=800.25,400\ngauge00=a!b, 20, 20, 150\n", 2},
      {"size_mm=800,400\ngauge00=a!b, 2e1, 20, 150, 1.5e-1\n", 2},
      {"size_mm=800,400\nfoo=0.125\ngauge00=a!b, 20, 20\n", 0},  // not a number of the layout
  };
  for (auto [text, places] : decimals)
    EXPECT_EQ(parse_panel_config(std::string("[Window00]\n") + text, "p.cfg").decimals, places)
        << text;

  struct Case {
    const char* what;
    const char* text;
    std::vector<std::string> warnings;
  };
  // Two gauges 100 wide and 82.3 high (an aspect the line does not give).
  const Case cases[] = {
      {"integers: 0.3 below the other's computed edge is rounding",
       "[Window00]\nsize_mm=300,300\ngauge00=a!b, 0, 0, 100\ngauge01=a!b, 0, 82, 100\n", {}},
      {"integers: a whole unit is overlap",
       "[Window00]\nsize_mm=300,300\ngauge00=a!b, 0, 0, 100\ngauge01=a!b, 0, 81, 100\n",
       {"p.cfg:4: gauge01 (a) overlaps gauge00 (a)"}},
      {"tenths: 0.3 is overlap",
       "[Window00]\nsize_mm=300,300\ngauge00=a!b, 0, 0, 100\ngauge01=a!b, 0.5, 82, 100\n",
       {"p.cfg:4: gauge01 (a) overlaps gauge00 (a)"}},
      {"outside by rounding, and by a unit",
       "[Window00]\nsize_mm=100,82\ngauge00=a!b, 0, 0, 100\ngauge01=a!b, 0, 82, 100\n",
       {"p.cfg:4: gauge01 (a) reaches outside its 100 x 82 window"}},
  };
  for (const Case& k : cases) {
    const PanelConfig c = parse_panel_config(k.text, "p.cfg");
    std::vector<LaidOutGauge> laid_out;
    for (const GaugePlacement& p : c.windows[0].gauges)
      laid_out.push_back({.window = 0, .placement = p, .size = gauge_size(p, 50, 1000, 823)});
    EXPECT_EQ(layout_warnings(c, laid_out), k.warnings) << k.what;
  }
  const GaugePlacement sized{.width = 40, .height = 10}, wide{.width = 40}, bare{};
  // Both sizes given: kept as they are. Width only: height is 40 * 200 / 100 = 80. Neither: width
  // is the second argument, 50.
  EXPECT_EQ(gauge_size(sized, 50, 100, 200).height, 10);
  EXPECT_EQ(gauge_size(wide, 50, 100, 200).height, 80);
  EXPECT_EQ(gauge_size(bare, 50, 100, 200).width, 50);
}

TEST(PanelFile, RefusesWhatItCannotKeep) {
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {std::string("\xFF\xFE[\0W\0", 6), "p.cfg:1: the file is UTF-16; save it as ANSI or UTF-8"},
      {"[Window00]\nfile=..\\panel.bmp\nsize_mm=1,1\n",
       "p.cfg:2: background picture '..\\panel.bmp' is not a file name in the panel file's folder"},
      {"[Window00]\nfile=/etc/passwd\n",
       "p.cfg:2: background picture '/etc/passwd' is not a file name in the panel file's folder"},
  };
  for (const Case& k : cases) {
    try {
      parse_panel_config(k.text, "p.cfg");
      ADD_FAILURE() << "accepted: " << k.text;
    } catch (const PanelConfigError& e) {
      EXPECT_EQ(std::string(e.what()), k.message);
    }
  }
}

TEST(PanelFile, NumbersAreWrittenShortestExact) {
  // Each number is written in its shortest exact form: 150 without ".0", negative zero as "0", and
  // 1e-7 in exponent form with a two-digit exponent.
  const std::pair<double, const char*> cases[] = {
      {150, "150"}, {20.5, "20.5"}, {-0.0, "0"}, {0.1, "0.1"}, {-12.25, "-12.25"}, {1e-7, "1e-07"}};
  for (auto [value, text] : cases) EXPECT_EQ(panel_number(value), text);
}

}  // namespace
}  // namespace gh
