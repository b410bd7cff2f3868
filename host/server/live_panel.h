// A panel (or one gauge) kept running for the server: host frames at a
// steady rate, a flight played on it, variables, failures and clicks from
// requests, files watched and reloaded, and what changed since a client
// last looked.
//
// Every public method takes the one lock, so request threads and the frame
// thread see the panel between frames only.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <thread>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/feed/feed.h"
#include "host/panel/panel.h"
#include "host/panel/scenario.h"
#include "host/server/change_tracker.h"
#include "host/server/display_states.h"
#include "host/server/gauge_reads.h"

namespace gh::server {

using nlohmann::json;

// A request the server answers with 400 and this one line.
struct BadRequest : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// ... with 403.
struct Forbidden : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// ... with 409: the request clashes with what the server is doing.
struct Conflict : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Why the flight does not play while a feed drives the panel.
inline constexpr const char* feed_holds_flight =
    "the feed drives the panel: pause the feed to play or move the built-in flight";

struct PanelSource {
  std::string path;       // panel configuration or one .gau
  bool single_module = false;
  std::string gauge_dir;  // where a panel's modules are
  size_t window = Panel::all_windows;  // or one window's index
  bool read_only = false;  // no saving of the panel file
};

// A whole picture as PNG bytes.
std::string encode_png(cairo_surface_t* surface);

// What one client has been sent so far; changes() fills in the rest.
struct ClientView {
  std::vector<uint64_t> versions;
  std::map<uint32_t, double> vars;
  uint64_t log_seq = 0, layout = 0;
  double time = -1, speed = -1;
  bool playing = false;
  std::string error;
  std::set<uint32_t> failures;
  bool started = false;
};

struct FrameStats {
  uint64_t count = 0, late = 0;
  double max_ms = 0, total_ms = 0;
};

// Runs drawing jobs on one thread. Text drawing keeps a Pango context and
// font caches per thread, so drawing on whichever request thread asked
// would grow the server by a set of caches for every worker thread.
class DrawingThread {
 public:
  DrawingThread();
  ~DrawingThread();
  // Runs `job` on the drawing thread and returns its result (or throws
  // what it threw).
  std::string run(std::function<std::string()> job);

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<std::string()>> jobs_;
  bool stop_ = false;
  std::thread thread_;
};

class LivePanel {
 public:
  // Loads the panel (throws PanelConfigError / LoadError with one line).
  // `width_px` 0: a default from the window's size.
  LivePanel(PanelSource source, int width_px, Scenario flight, std::string flight_name,
            std::map<uint32_t, double> start_vars);
  ~LivePanel();

  // One host frame `seconds` after the last: the flight (if playing), every
  // gauge's frame, key events into the log, change detection. Every
  // `watch_interval` it also looks at the files and reloads changed ones.
  void step(double seconds);
  void note_frame_timing(double work_ms, bool late);

  int width() const { return width_px_; }
  int height() const;

  json state();
  json set_vars(const json& body);
  json set_failures(const json& body);
  json flight(const json& body);
  json click(double x, double y);
  json hover(double x, double y);
  // What changed since `view` (updated); an empty object if nothing. The
  // caller holds mutex().
  json changes(ClientView& view);

  // PNGs: one gauge's rectangle (its version in `version`) or the whole panel.
  std::string gauge_png(size_t index, uint64_t& version);
  std::string panel_png();

  // ---- cockpit displays (display_states.h): the next message of a
  // display's stream (the caller holds mutex()); pictures by the
  // generation the scene named (throws std::out_of_range for another
  // generation or a picture there is not); a window's background picture;
  // a font file the scene names ({bytes, content type}).
  std::string display_message(DisplayView& view) { return display_.message(view); }
  uint64_t display_frame() const { return display_.frame(); }
  std::string picture_png(uint64_t generation, size_t gauge, uint32_t id, int layer);
  std::string display_background_png(uint64_t generation, size_t window);
  std::pair<std::string, std::string> font_file(size_t index);

  // A feed pumped into the variables at every frame, before the flight.
  void attach_feed(std::unique_ptr<feed::Feed> feed);
  // Pauses or resumes the feed (BadRequest without one). Resuming pauses
  // the flight: while the feed drives the variables, the flight does not
  // play or move (flight() answers Conflict).
  void pause_feed(bool paused);
  // Runs `f` with the feed (null when there is none) between frames.
  template <class F>
  auto with_feed(F&& f) {
    std::lock_guard lock(mutex_);
    return f(feed_.get());
  }

  // ---- the panel studio: the panel file as the page edits it
  // (panel_file_edit.h), the modules of the gauge folder, each window's
  // background, and saving.
  json panel_file();
  // {"status": 200, "message", "saved" (false: nothing to write),
  // "fingerprint"} when saved or unchanged; 409 with
  // "message" when the file changed on disk since the page read it (unless
  // "overwrite" is true: the page's windows then go over the file as it is
  // now). Throws BadRequest / Forbidden with one line.
  json save_panel_file(const json& body);
  // What loading the page's edit would give, without saving it:
  // {"warnings": the panel file's warnings and the layout warnings, as
  // `panel` prints them for the saved file; "windows": [{"not_loaded":
  // [keys of the gauges a host would not load]}]}. Throws BadRequest with
  // one line.
  json check_panel_edit(const json& body);
  json modules();
  std::string module_png(size_t index);
  std::string background_png(size_t window);
  // The whole panel's board (every window's background) as the page shows it.
  std::string board_png();

  std::mutex& mutex() { return mutex_; }

 private:
  struct Watched {
    std::string path;
    int64_t stamp = 0;   // modification time (ns) and size mixed
    bool pending = false;
  };
  struct LogLine {
    uint64_t seq;
    std::string text;
  };
  struct CachedPng {
    uint64_t version = 0;
    std::string bytes;
  };

  // What a panel is built from, read without the lock.
  struct PanelFiles {
    PanelConfig config;
    std::string gauge_dir;
    std::map<std::string, PeImage> modules;
  };

  std::string draw_gauge_png(size_t index, uint64_t& version);
  PanelFiles read_files() const;
  std::unique_ptr<Panel> build_panel(PanelFiles files);
  struct Module {
    std::string file, module, gauge;
    double width = 0;  // its default width (size_x_mm)
    int background_width = 0, background_height = 0;
    std::string png;   // a thumbnail, drawn once
  };
  void find_modules();
  std::string served_path() const;  // the panel file's whole path, for the page
  void adopt(std::unique_ptr<Panel> panel);
  void watch_files();
  bool files_changed();
  void log(std::string text);
  // Into the page's log and on stderr as the other commands print it.
  void tell(const std::string& kind, const std::string& text);
  void apply_flight(double seconds);
  void tell_missing_columns();
  void collect_key_events();
  json gauge_json(size_t index, bool with_elements);
  json window_indices() const;  // the windows served, for the display links
  // A variable requests may set and the state shows: one in the host's
  // catalogue or one a gauge of the panel reads. What clients post cannot
  // grow what the server keeps or sends.
  bool served_variable(uint32_t number) const;
  const PanelGauge* gauge_at(double x, double y, int& gx, int& gy) const;

  std::mutex mutex_;
  PanelSource source_;
  int width_px_ = 0;
  HostEnvironment env_;            // outlives every panel built on it
  std::unique_ptr<Panel> panel_;
  PanelConfig config_;             // the panel file as last loaded (not for one .gau)
  std::vector<Module> modules_;
  bool modules_found_ = false;
  bool backed_up_ = false;         // this session's first save kept PANEL.cfg.bak
  std::vector<GaugeReads> reads_;
  ChangeTracker tracker_;
  DisplayStates display_;
  std::vector<CachedPng> pngs_;
  std::vector<bool> stopped_;
  std::vector<Watched> watched_;  // the frame thread's alone, as since_watch_
  double since_watch_ = 0;
  std::string error_;              // the last failed reload, one line
  std::deque<LogLine> log_;
  uint64_t log_seq_ = 0;

  Scenario flight_;
  std::string flight_name_;
  double time_ = 0, speed_ = 10;
  bool playing_ = false;
  std::unique_ptr<ScenarioPlayer> player_;  // null until the flight plays

  std::unique_ptr<feed::Feed> feed_;
  uint64_t feed_layout_told_ = ~uint64_t(0);
  std::set<std::string> feed_columns_told_;  // the missing columns named so far

  FrameStats stats_;
  DrawingThread drawing_;  // last: joined before the panel goes
};

}  // namespace gh::server
