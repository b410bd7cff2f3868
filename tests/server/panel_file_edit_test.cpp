// Saving the panel file from the page's edit: only the changed lines
// differ, a save without a change writes nothing, the file as it was before
// the session's first save is kept, a file changed on disk is not
// overwritten unless asked, and bad edits write nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "host/server/live_panel.h"
#include "host/server/panel_file_edit.h"

namespace gh::server {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so the \r\n line ends compare byte for byte.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary ofstream is flushed and closed at the end of this statement, so the file is
// complete before the next line runs.
void write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// A per-test folder named after the run's random seed and the test name, so tests never share
// files. The destructor removes it even when an ASSERT ends the test early.
struct Folder {
  fs::path path = fs::temp_directory_path() /
                  ("panel_save_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                   "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  Folder() { fs::create_directories(path); }
  ~Folder() { fs::remove_all(path); }
};

const std::string original =
    "; comment\r\n[Window00]\r\nsize_mm=100,50\r\n"
    "gauge00=a!b, 1, 2, 30\r\ngauge01=c!d, 40, 2\r\n[Views]\r\nx=1\r\n";

TEST(PanelFileSave, WritesOnlyTheEditAndKeepsTheOriginal) {
  Folder dir;
  const fs::path cfg = dir.path / "panel.cfg";
  write(cfg, original);
  ::chmod(cfg.c_str(), 0640);
  // The page's fingerprint is that of the text as loaded. Later saves compare it with the file on
  // disk.
  const PanelConfig loaded = load_panel_config(cfg.string());
  json page = panel_file_json(loaded);
  EXPECT_EQ(page["fingerprint"], text_fingerprint(original));
  EXPECT_EQ(page["decimals"], 0);

  // A save that changes nothing writes nothing, not even the backup.
  const SaveOutcome idle = save_panel_file(loaded, edited_windows(page, loaded), false, true);
  // An edit identical to the load yields unchanged, with no write and no .bak.
  EXPECT_EQ(idle.result, SaveOutcome::Result::unchanged) << idle.message;
  EXPECT_EQ(idle.message, cfg.string() + " is unchanged: nothing written");
  EXPECT_FALSE(fs::exists(dir.path / "panel.cfg.bak"));

  // The session's first save keeps the file as it was.
  page["windows"][0]["gauges"][0]["x"] = 51;
  // The third argument allows overwriting a file that changed on disk. The fourth marks the
  // session's first save, the only one that writes the .bak.
  const SaveOutcome first = save_panel_file(loaded, edited_windows(page, loaded), false, true);
  ASSERT_EQ(first.result, SaveOutcome::Result::saved) << first.message;
  EXPECT_EQ(first.message, "saved " + cfg.string() + ": 1 line changed, 0 added, 0 removed (the file before kept as " +
                               cfg.string() + ".bak)");
  std::string expected = original;
  // Changing x from 1 to 51 rewrites only that number. The 7 bytes "a!b, 1," become "a!b, 51,",
  // and every other byte stays.
  expected.replace(expected.find("a!b, 1,"), 7, "a!b, 51,");
  EXPECT_EQ(read(cfg), expected);
  EXPECT_EQ(read(dir.path.string() + "/panel.cfg.bak"), original);
  // The saved file keeps the 0640 mode set before the save.
  EXPECT_EQ(fs::status(cfg).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // Later saves of the session leave the backup alone; one without a
  // change writes nothing at all.
  const PanelConfig again = load_panel_config(cfg.string());
  json next = panel_file_json(again);
  // The modification time shows that an unchanged save does not touch the file, not merely that it
  // wrote the same bytes.
  const auto stamp = fs::last_write_time(cfg);
  EXPECT_EQ(save_panel_file(again, edited_windows(next, again), false, false).result,
            SaveOutcome::Result::unchanged);
  EXPECT_EQ(fs::last_write_time(cfg), stamp);
  // Erasing gauge01 from the edit removes its line. It is counted as removed, not as changed.
  next["windows"][0]["gauges"].erase(1);
  const SaveOutcome second = save_panel_file(again, edited_windows(next, again), false, false);
  ASSERT_EQ(second.result, SaveOutcome::Result::saved);
  EXPECT_EQ(second.message, "saved " + cfg.string() + ": 0 lines changed, 0 added, 1 removed");
  // With the fourth argument false, the .bak still holds the file from before the first save.
  EXPECT_EQ(read(dir.path / "panel.cfg.bak"), original);
  EXPECT_EQ(read(cfg).find("gauge01"), std::string::npos);
  std::vector<std::string> left;
  // Only the file and its backup remain, so the saves leave no other files in the folder.
  for (const auto& e : fs::directory_iterator(dir.path)) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"panel.cfg", "panel.cfg.bak"}));
}

// Each gauge of the page's edit names the key it had in the file ("was");
// null: a gauge the edit adds; left out: the gauge of its own key.
TEST(PanelFileSave, GaugesNameTheLineTheyCameFrom) {
  // Parsed from text under the name "p.cfg", with no file on disk.
  const PanelConfig loaded = parse_panel_config(original, "p.cfg");
  json page = panel_file_json(loaded);
  auto& gauges = page["windows"][0]["gauges"];
  EXPECT_EQ(gauges[1]["loaded"], true);
  // The two gauges swap places and each takes the other's key, with "was" naming its old line. The
  // rewrite then exchanges the two gauge lines' text while the keys stay in file order. The 41
  // replaced bytes are both lines and the \r\n between them.
  std::swap(gauges[0], gauges[1]);
  gauges[0]["key"] = "gauge00";
  gauges[0]["was"] = "gauge01";
  gauges[1]["key"] = "gauge01";
  gauges[1]["was"] = "gauge00";
  std::string swapped = original;
  swapped.replace(swapped.find("gauge00=a!b, 1, 2, 30\r\ngauge01=c!d, 40, 2"), 41,
                  "gauge00=c!d, 40, 2\r\ngauge01=a!b, 1, 2, 30");
  EXPECT_EQ(rewrite_panel_text(loaded, edited_windows(page, loaded)), swapped);

  json added = panel_file_json(loaded);
  // With "was" null the gauge counts as added, and edited_windows gives it an empty was.
  added["windows"][0]["gauges"][1]["was"] = nullptr;  // gauge01 anew: its old line goes
  const std::vector<PanelWindow> w = edited_windows(added, loaded);
  EXPECT_EQ(w[0].gauges[0].was, "gauge00");
  EXPECT_EQ(w[0].gauges[1].was, "");
  // Any "was" that is not a text is a BadRequest naming the window and gauge by index.
  added["windows"][0]["gauges"][1]["was"] = 7;
  try {
    edited_windows(added, loaded);
    ADD_FAILURE() << "a number as was";
  } catch (const BadRequest& e) {
    EXPECT_EQ(std::string(e.what()), "window 0 gauge 1: \"was\" must be a text of 1 to 200 bytes");
  }
}

// Writing after loading changes the file's fingerprint.
TEST(PanelFileSave, AFileChangedOnDiskIsOverwrittenOnlyWhenAsked) {
  Folder dir;
  const fs::path cfg = dir.path / "panel.cfg";
  write(cfg, original);
  const PanelConfig loaded = load_panel_config(cfg.string());
  const std::string theirs = original + "; added by hand\r\n";
  write(cfg, theirs);
  json page = panel_file_json(loaded);
  page["windows"][0]["width"] = 120;
  const SaveOutcome refused = save_panel_file(loaded, edited_windows(page, loaded), false, true);
  // Without the overwrite flag the save is refused. The hand edit stays and no .bak is made.
  EXPECT_EQ(refused.result, SaveOutcome::Result::changed_on_disk);
  EXPECT_EQ(refused.message, cfg.string() + " changed on disk since it was loaded");
  EXPECT_EQ(read(cfg), theirs);
  EXPECT_FALSE(fs::exists(dir.path / "panel.cfg.bak"));
  // With the flag the save goes ahead. The .bak then keeps the file as found on disk ("theirs"),
  // not as loaded.
  ASSERT_EQ(save_panel_file(loaded, edited_windows(page, loaded), true, true).result,
            SaveOutcome::Result::saved);
  // A window's width edit lands as the first number of size_mm.
  EXPECT_NE(read(cfg).find("size_mm=120,50\r\n"), std::string::npos);
  EXPECT_EQ(read(dir.path / "panel.cfg.bak"), theirs);
}

TEST(PanelFileSave, BadEditsWriteNothing) {
  Folder dir;
  const fs::path cfg = dir.path / "panel.cfg";
  write(cfg, original);
  const PanelConfig loaded = load_panel_config(cfg.string());
  struct Case {
    const char* what;
    std::function<void(json&)> change;
    const char* message;
  };
  // Each case spoils one field of a fresh page. edited_windows must throw a BadRequest with
  // exactly this message, whether the fault is the shape, a type, a range or a control character.
  const Case cases[] = {
      {"no windows", [](json& j) { j.erase("windows"); }, "edit: missing \"windows\""},
      {"extra window", [](json& j) { j["windows"].push_back(j["windows"][0]); },
       "edit: \"windows\" must list the file's 1 windows"},
      {"text x", [](json& j) { j["windows"][0]["gauges"][0]["x"] = "1"; },
       "window 0 gauge 0: \"x\" must be a number"},
      {"huge", [](json& j) { j["windows"][0]["gauges"][0]["y"] = 1e300; },
       "window 0 gauge 0: \"y\" is out of range"},
      {"zero width", [](json& j) { j["windows"][0]["gauges"][0]["width"] = 0; },
       "window 0 gauge 0: \"width\" is out of range"},
      {"control", [](json& j) { j["windows"][0]["gauges"][0]["module"] = "a\nb"; },
       "window 0 gauge 0: \"module\" holds a control character"},
      {"window size", [](json& j) { j["windows"][0]["height"] = -5; },
       "window 0: \"height\" is out of range"},
  };
  for (const Case& c : cases) {
    json page = panel_file_json(loaded);
    c.change(page);
    try {
      edited_windows(page, loaded);
      ADD_FAILURE() << "accepted: " << c.what;
    } catch (const BadRequest& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.what;
    }
  }
  // A module given as a path is refused with the line it would have had.
  json page = panel_file_json(loaded);
  page["windows"][0]["gauges"][1]["module"] = "../../etc/x";
  try {
    save_panel_file(loaded, edited_windows(page, loaded), false, true);
    ADD_FAILURE() << "a path was saved as a module";
  } catch (const PanelConfigError& e) {
    EXPECT_EQ(std::string(e.what()),
              cfg.string() + ":5: module '../../etc/x' is not a file name in the gauges folder");
  }
  // After the refusal the file is untouched and no backup exists.
  EXPECT_EQ(read(cfg), original);
  EXPECT_FALSE(fs::exists(dir.path / "panel.cfg.bak"));
}

}  // namespace
}  // namespace gh::server
