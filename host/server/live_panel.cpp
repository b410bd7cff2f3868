/*
 * Serves a live panel to HTTP clients. LivePanel reads a panel file or a single gauge module,
 * builds a Panel on its own HostEnvironment, and runs frames in step(). Request methods read state
 * or change variables, failures and the flight under mutex_. step() watches the source files by
 * stamp, reloads and adopts a new panel once they settle, then pumps the optional feed and the
 * flight player before each frame. PNGs are encoded by the one DrawingThread worker, and gauge
 * PNGs are cached per tracker version. changes() sends each client only what differs from its
 * ClientView.
 */
#include "host/server/live_panel.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <filesystem>
#include <variant>

#include "host/panel/element_json.h"
#include "host/pe/file_check.h"
#include "host/pe/hex.h"
#include "host/runtime/host_variables.h"
#include "host/render/image_surface.h"
#include "host/runtime/key_events.h"
#include "host/runtime/mouse_areas.h"

namespace gh::server {
namespace {

// step() adds up frame seconds and looks only once 0.2 s have gathered. Since files_changed() also
// needs one steady look, a saved file reloads after about two looks, roughly 0.4 s.
constexpr double watch_interval = 0.2;   // seconds between looks at the files
// log() drops the oldest lines past this count. A client whose last seen seq is older than the
// oldest kept line never receives the dropped ones.
constexpr size_t log_limit = 200;        // lines kept for the page
// set_vars refuses variable numbers above this, and set_failures refuses failure keys above this,
// as its message states.
constexpr uint32_t max_variable = 0xFFFF, max_failure_key = 0xFFFF;
// The list length is checked before any key is looked at.
constexpr size_t max_failures = 256;

// Returns -1 when stat fails, for example when the file is missing. Otherwise it mixes the
// nanosecond mtime with the size, so a rewrite that keeps the mtime but changes the size still
// changes the stamp. Example: 10 s, 5 ns and 2 bytes give 10000000005 + 15838.
int64_t file_stamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec + int64_t(st.st_size) * 7919;
}

// %g keeps six significant digits: 12.5 gives "12.5" and 1234567 gives "1.23457e+06".
std::string number_text(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// A one-gauge panel: the window is the gauge's background, one design unit
// a pixel.
PanelConfig single_gauge_config(const PeImage& module, const std::string& path) {
  // The gauge is loaded only to read its info, so anything it writes goes to this throwaway
  // environment and not to the served one.
  HostEnvironment scratch;
  auto gauge = GaugeInstance::load(module, path, scratch);
  // A failed install, or a background width of zero or less, is a LoadError. It carries the
  // gauge's fault message when it faulted.
  if (!gauge->install() || gauge->info().background_width <= 0)
    throw LoadError(path + ": " + (gauge->faulted() ? gauge->fault_message() : "gauge has no background"));
  const GaugeInfo& info = gauge->info();
  // The module name is the file stem, for example "/a/b/clock.gau" gives "clock". read_files
  // passes it to module_file to key the module it read.
  GaugePlacement p{.key = "gauge00",
                   .module = std::filesystem::path(path).stem().string(),
                   .gauge = info.name,
                   .x = 0, .y = 0,
                   .width = double(info.background_width),
                   .height = double(info.background_height),
                   .line = 0};
  // The window has exactly the background's size, so the display scale is width_px_ divided by the
  // background width.
  PanelWindow w{.name = "Window00",
                .width = double(info.background_width),
                .height = double(info.background_height),
                .gauges = {p},
                .line = 0};
  return PanelConfig{.path = path, .windows = {w}};
}

// Texts a module wrote may hold any bytes; JSON needs UTF-8.
std::string printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) out += (c >= 0x20 && c < 0x7F) ? char(c) : '?';
  return out;
}

// The cairo write callback: closure is the std::string passed by encode_png. It always reports
// success, so only cairo itself can fail the encoding.
cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// An event's name from the host's catalogue; null when it has none.
json event_name(uint32_t event) {
  const char* name = key_event_name(event);
  return name ? json(name) : json(nullptr);
}

double number_of(const json& value, const std::string& what) {
  // Strings such as "5" are refused; only JSON numbers pass, and then NaN or infinities are
  // refused.
  if (!value.is_number()) throw BadRequest(what + " must be a number");
  const double v = value.get<double>();
  if (!std::isfinite(v)) throw BadRequest(what + " must be finite");
  return v;
}

}  // namespace

// One worker runs queued jobs in FIFO order, one at a time.
DrawingThread::DrawingThread() {
  thread_ = std::thread([this] {
    for (;;) {
      std::packaged_task<std::string()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        // When stop_ is set the worker still drains every queued job and returns only on an empty
        // queue, so no run() caller is left waiting.
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // The job runs outside the lock so run() can queue more meanwhile. An exception it throws is
      // stored in its future.
      job();
    }
  });
}

DrawingThread::~DrawingThread() {
  {
    // stop_ is set under the lock so the worker cannot check the predicate and then miss the
    // notify.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // join also waits for every job that is still queued.
  thread_.join();
}

// Blocks until the worker has run the job, and result.get() rethrows whatever the job threw. It
// must not be called from inside a job, or the worker would wait on itself.
std::string DrawingThread::run(std::function<std::string()> job) {
  std::packaged_task<std::string()> task(std::move(job));
  std::future<std::string> result = task.get_future();
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(task));
  }
  wake_.notify_one();
  return result.get();
}

std::string encode_png(cairo_surface_t* surface) {
  std::string bytes;
  // The flush puts pending drawing into the pixels before they are read. A failed encoding throws
  // runtime_error.
  cairo_surface_flush(surface);
  if (cairo_surface_write_to_png_stream(surface, append_png, &bytes) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("could not encode a PNG");
  return bytes;
}

LivePanel::LivePanel(PanelSource source, int width_px, Scenario flight, std::string flight_name,
                     std::map<uint32_t, double> start_vars)
    : source_(std::move(source)), flight_(std::move(flight)), flight_name_(std::move(flight_name)) {
  // The start values go in before the panel is built, so the first frame in adopt already sees
  // them.
  for (auto [number, value] : start_vars) env_.set_var(number, value);
  // adopt runs before this constructor chooses width_px_ below. Its display scale falls back to
  // 1.0 while the width is not positive.
  adopt(build_panel(read_files()));
  const PanelWindow& w = panel_->window();
  // A positive requested width wins. Otherwise the window width is used with a floor of 420 px for
  // one module and 1000 px for a panel: a 300-unit gauge gets 420, a 1600-unit panel gets 1600.
  width_px_ = width_px > 0 ? width_px
                           : int(std::lround(source_.single_module ? std::max(w.width, 420.0)
                                                                   : std::max(w.width, 1000.0)));
  // This comes after the panel is built because the watch list is taken from the panel's gauges.
  watch_files();
  log("serving " + std::filesystem::path(source_.path).filename().string() + ": " +
      std::to_string(panel_->gauges().size()) + " gauge(s)");
}

LivePanel::~LivePanel() = default;

// Const and lock-free, so step() can call it while requests go on. It may throw, for example from
// load_panel_config or for a single module that will not load.
LivePanel::PanelFiles LivePanel::read_files() const {
  PanelFiles files;
  if (source_.single_module) {
    files.gauge_dir = directory_of(source_.path);
    PeImage module = GaugeInstance::read_module(source_.path);
    files.config = single_gauge_config(module, source_.path);
    // Keyed by the same module_file path the panel-file branch below uses.
    files.modules.emplace(module_file(files.gauge_dir, files.config.windows[0].gauges[0].module), std::move(module));
    return files;
  }
  files.gauge_dir = source_.gauge_dir;
  files.config = load_panel_config(source_.path);
  for (size_t w = 0; w < files.config.windows.size(); ++w) {
    // Only the chosen window's modules are read, unless every window is served.
    if (source_.window != Panel::all_windows && source_.window != w) continue;
    for (const GaugePlacement& p : files.config.windows[w].gauges) {
      if (!p.loaded) continue;
      const std::string file = module_file(files.gauge_dir, p.module);
      // A module used by several placements is read once.
      if (files.modules.count(file)) continue;
      try {
        files.modules.emplace(file, GaugeInstance::read_module(file));
      } catch (const std::exception&) {
        // The panel names the line of a module it cannot load.
      }
    }
  }
  return files;
}

std::unique_ptr<Panel> LivePanel::build_panel(PanelFiles files) {
  // A single module always shows window 0 of its one-window config.
  auto panel = std::make_unique<Panel>(files.config, source_.single_module ? 0 : source_.window,
                                       files.gauge_dir, env_, std::move(files.modules));
  // The config is moved only after the Panel constructor has used it. For a single module config_
  // is left untouched.
  if (!source_.single_module) config_ = std::move(files.config);  // what the studio edits
  return panel;
}

std::string LivePanel::served_path() const {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(source_.path, error);
  // If making the path absolute fails, the path is served as it was given.
  return error ? source_.path : full.lexically_normal().string();
}

void LivePanel::adopt(std::unique_ptr<Panel> panel) {
  // Called from the constructor and, under mutex_, from step(). Every per-gauge vector below is
  // rebuilt to the new gauge count, so an index means the same gauge in panel_, reads_, pngs_ and
  // stopped_.
  panel_ = std::move(panel);
  // What the command line would warn about, in the page's log and on
  // stderr as the other commands print it.
  if (!source_.single_module)
    for (const std::string& w : config_.warnings) tell("warning", w);
  for (const std::string& n : panel_->notes()) tell("note", n);
  if (!source_.single_module)
    for (const std::string& w : layout_warnings(config_, *panel_)) tell("warning", w);
  // One frame, so the variables callbacks look up have been read.
  panel_->frame();
  reads_.clear();
  // reads_ is gathered after the frame above, so it covers variables looked up in callbacks.
  for (PanelGauge& g : panel_->gauges()) reads_.push_back(gauge_reads(*g.instance));
  tracker_.forget();
  tracker_.observe(*panel_);
  // Emptying the cache keeps PNGs of the old panel from being served for the new one.
  pngs_.assign(panel_->gauges().size(), CachedPng{});
  // Cleared, so a gauge that faults again after a reload is logged again.
  stopped_.assign(panel_->gauges().size(), false);
  display_.forget();
  display_.observe(*panel_, stopped_, width_px_ > 0 ? width_px_ / panel_->window().width : 1.0);
  // Moves key events raised during that first frame into the log.
  collect_key_events();
}

int LivePanel::height() const {
  const PanelWindow& w = panel_->window();
  // Keeps the window's aspect: an 800 by 600 window at 1000 px is 750 px high, and the result is
  // never below 1.
  return std::max(1, int(std::lround(w.height * width_px_ / w.width)));
}

void LivePanel::watch_files() {
  // A single module watches only its own file. A panel also watches each gauge's module file,
  // sorted and deduplicated, so files no longer used drop out.
  std::vector<std::string> paths = {source_.path};
  if (!source_.single_module)
    for (const PanelGauge& g : panel_->gauges())
      paths.push_back(module_file(source_.gauge_dir, g.placement.module));
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  // A file watched already keeps the stamp it had when it was read, so a
  // change made while the panel was being read and built is seen next look.
  std::vector<Watched> next;
  for (const std::string& p : paths) {
    const auto old = std::find_if(watched_.begin(), watched_.end(), [&](const Watched& w) { return w.path == p; });
    // A newly watched file starts with its current stamp and nothing pending.
    next.push_back(old != watched_.end() ? *old : Watched{p, file_stamp(p), false});
  }
  watched_ = std::move(next);
}

// A file counts as changed once its stamp differs and then holds for one
// look, so a module is not loaded while the linker is still writing it.
bool LivePanel::files_changed() {
  bool ready = false;
  for (Watched& w : watched_) {
    const int64_t now = file_stamp(w.path);
    // A missing file gets stamp -1 and pending. Because of the now >= 0 test it is never ready
    // until it exists again and then holds for a look.
    if (now != w.stamp) {
      w.stamp = now;
      w.pending = true;
    } else if (w.pending && now >= 0) {
      // One settled file is enough: step() then clears pending on every file.
      ready = true;
    }
  }
  return ready;
}

void LivePanel::tell(const std::string& kind, const std::string& text) {
  log(kind + ": " + text);
  // Besides the page's log, this goes to stderr with the gaugehost prefix.
  std::fprintf(stderr, "gaugehost: %s: %s\n", kind.c_str(), text.c_str());
}

void LivePanel::log(std::string text) {
  // seq starts at 1 and is never reused, even after trimming, so changes() can tell new lines by
  // seq alone.
  log_.push_back({++log_seq_, std::move(text)});
  while (log_.size() > log_limit) log_.pop_front();
}

void LivePanel::collect_key_events() {
  for (const KeyEvent& e : env_.key_events())
    log("key event " + describe_key_event(e.event_id) + " value " + std::to_string(e.value));
  // The events are cleared after logging, so each is logged once.
  env_.clear_key_events();
}

void LivePanel::apply_flight(double seconds) {
  // The first call while playing creates the player at the current time_ without moving it. Later
  // calls move time_ by seconds times speed_, capped at the duration; at speed 2 a 0.05 s frame
  // moves 0.1 s.
  if (!playing_) return;
  if (!player_) player_ = std::make_unique<ScenarioPlayer>(flight_);
  else time_ = std::min(flight_.duration, time_ + seconds * speed_);
  player_->advance(time_, env_);
  // At the end of the flight, play stops by itself and a later play starts again from 0 (see
  // flight()).
  if (time_ >= flight_.duration) {
    playing_ = false;
    log("flight ended");
  }
}

void LivePanel::step(double seconds) {
  // The files are looked at and read by this thread alone, without the
  // lock: requests go on while a file is read.
  bool reload = false;
  std::optional<PanelFiles> files;
  std::string failure;
  since_watch_ += seconds;
  if (since_watch_ >= watch_interval) {
    since_watch_ = 0;
    if (files_changed()) {
      // pending is cleared on every file before the read, so a change made during the read starts
      // a fresh wait.
      for (Watched& w : watched_) w.pending = false;
      reload = true;
      try {
        files = read_files();
      } catch (const std::exception& e) {
        // A read failure is kept and rethrown under the lock below, so it is reported the same way
        // a build failure is.
        failure = e.what();
      }
    }
  }
  std::unique_lock lock(mutex_);
  if (reload) {
    try {
      // When either step fails, adopt never runs and the old panel keeps being served.
      if (!files) throw std::runtime_error(failure);
      adopt(build_panel(std::move(*files)));
      error_.clear();
      log("reloaded " + std::filesystem::path(source_.path).filename().string());
    } catch (const std::exception& e) {
      std::string line = e.what();
      // Newlines are flattened so error_ and the log stay one line per failure.
      std::replace(line.begin(), line.end(), '\n', ' ');
      error_ = line;
      tell("reload failed", line);
    }
    // watch_files stats every file, so it runs without the lock. panel_ is replaced only in adopt,
    // which this method reaches itself.
    lock.unlock();
    watch_files();
    lock.lock();
  }
  // The feed writes first, then the flight, then the frame runs, so the frame sees this step's
  // values.
  if (feed_) feed_->pump(seconds, env_);
  apply_flight(seconds);
  panel_->frame();
  tell_missing_columns();
  collect_key_events();
  tracker_.observe(*panel_);
  auto& gauges = panel_->gauges();
  for (size_t i = 0; i < gauges.size(); ++i)
    if (gauges[i].instance->faulted() && !stopped_[i]) {
      stopped_[i] = true;
      log("stopped: " + gauges[i].placement.module + "!" + gauges[i].placement.gauge + ": " +
          gauges[i].instance->fault_message());
    }
  // The scale is page pixels per design unit of the window.
  display_.observe(*panel_, stopped_, width_px_ / panel_->window().width);
}

void LivePanel::attach_feed(std::unique_ptr<feed::Feed> feed) {
  std::lock_guard lock(mutex_);
  feed_ = std::move(feed);
  // Any earlier feed is replaced.
  log("feed: " + feed_->status().source);
}

void LivePanel::pause_feed(bool paused) {
  std::lock_guard lock(mutex_);
  if (!feed_) throw BadRequest("this server has no feed (serve --feed)");
  // With no feed there is nothing to pause, hence the BadRequest above.
  feed_->set_paused(paused);
  // Unpausing stops a playing flight, so only the feed writes variables.
  if (!paused && playing_) {
    playing_ = false;
    log("flight paused: the feed drives the panel again");
  }
}

// Each map column the feed's lines lack, named once on stderr and in the
// log with the gauges that keep their values because of it.
void LivePanel::tell_missing_columns() {
  // Does its work only when the feed's layout differs from the last one told. feed_columns_told_
  // carries the columns already named from call to call.
  if (!feed_ || feed_->layout() == feed_layout_told_) return;
  feed_layout_told_ = feed_->layout();
  std::vector<feed::GaugeVariables> gauges;
  // Bounded by both sizes; adopt keeps them equal.
  for (size_t i = 0; i < panel_->gauges().size() && i < reads_.size(); ++i) {
    const GaugePlacement& p = panel_->gauges()[i].placement;
    gauges.push_back({.name = p.module + "!" + p.gauge, .variables = reads_[i].variables});
  }
  for (const std::string& note : feed::missing_column_notes(*feed_, gauges, "values", feed_columns_told_)) {
    log("note: " + note);
    std::fprintf(stderr, "gaugehost: note: %s\n", note.c_str());
  }
}

void LivePanel::note_frame_timing(double work_ms, bool late) {
  std::lock_guard lock(mutex_);
  ++stats_.count;
  // late adds 1 or 0. The mean is derived in state() from total_ms and count.
  stats_.late += late;
  stats_.total_ms += work_ms;
  stats_.max_ms = std::max(stats_.max_ms, work_ms);
}

// Callers hold mutex_. rect is in page pixels: a 500-unit window at 1000 px gives s = 2, so a
// gauge at x = 10 reports x 20. pixels comes from the panel's own gauge_rect.
json LivePanel::gauge_json(size_t index, bool with_elements) {
  const PanelGauge& g = panel_->gauges()[index];
  const GaugeInfo& info = g.instance->info();
  const double s = width_px_ / panel_->window().width;
  const PixelRect px = panel_->gauge_rect(index, width_px_);
  json j = {{"index", index},
            {"name", info.name},
            {"module", g.placement.module},
            {"key", g.placement.key},
            {"rect", {{"x", g.x * s}, {"y", g.y * s}, {"width", g.width * s}, {"height", g.height * s}}},
            {"pixels", {{"x", px.x}, {"y", px.y}, {"width", px.width}, {"height", px.height}}},
            {"background", {{"width", info.background_width}, {"height", info.background_height}}},
            {"version", tracker_.version(index)},
            {"fault", g.instance->faulted() ? json(g.instance->fault_message()) : json(nullptr)},
            {"variables", reads_[index].variables},
            {"failure_keys", reads_[index].failure_keys}};
  if (!with_elements) return j;
  json elements = json::array();
  for (const ElementState& e : g.instance->elements()) {
    json el = element_json(e);
    // Module text may hold any bytes, and the JSON must stay valid.
    if (el.contains("text")) el["text"] = printable(el["text"].get<std::string>());
    elements.push_back(std::move(el));
  }
  j["elements"] = std::move(elements);
  // ax and ay map gauge background pixels to page pixels: a 100-unit gauge at s = 2 with a
  // 400-pixel background gives 0.5. The max keeps a zero background from dividing by zero.
  const double ax = g.width * s / std::max(1, info.background_width);
  const double ay = g.height * s / std::max(1, info.background_height);
  json areas = json::array();
  // A faulted gauge is not asked for its mouse areas, and it lists none.
  if (!g.instance->faulted())
    for (const MouseArea& a : g.instance->mouse_areas())
      areas.push_back({{"parent", a.is_parent},
                       {"x", g.x * s + a.x * ax}, {"y", g.y * s + a.y * ay},
                       {"width", a.width * ax}, {"height", a.height * ay},
                       {"help_id", a.help_id}, {"cursor", a.cursor},
                       {"event", a.event_id},
                       {"event_name", event_name(a.event_id)},
                       {"function", a.function != 0}});
  j["areas"] = std::move(areas);
  return j;
}

json LivePanel::window_indices() const {
  json out = json::array();
  // One entry per region, namely the window that region shows.
  for (const Panel::Region& r : panel_->regions()) out.push_back(r.window);
  return out;
}

bool LivePanel::served_variable(uint32_t number) const {
  // Catalogue variables always count; others only if some gauge of this panel reads them.
  // set_vars, state and changes all use this test.
  if (describe_variable(number).known) return true;
  return std::any_of(reads_.begin(), reads_.end(), [number](const GaugeReads& r) {
    return r.variables.count(number) > 0;
  });
}

// A full snapshot taken under the lock, covering every variable gauges read plus each set variable
// that is served.
json LivePanel::state() {
  std::lock_guard lock(mutex_);
  std::set<uint32_t> numbers;
  std::map<uint32_t, ValueRange> table_ranges;
  for (const GaugeReads& r : reads_) {
    numbers.insert(r.variables.begin(), r.variables.end());
    table_ranges.insert(r.table_ranges.begin(), r.table_ranges.end());
  }
  for (const auto& [number, value] : env_.vars())
    if (served_variable(number)) numbers.insert(number);
  json variables = json::array();
  for (uint32_t n : numbers) {
    VariableInfo info = describe_variable(n);
    // Catalogue ranges win. An unknown variable takes the range found in a gauge's tables, if any.
    if (!info.known && table_ranges.count(n)) info.range = table_ranges[n];
    const double value = env_.var(n);
    // The range is widened to hold the current value: 0 to 100 with a value of 120 reports a max
    // of 120.
    info.range.min = std::min(info.range.min, value);
    info.range.max = std::max(info.range.max, value);
    variables.push_back({{"number", n}, {"name", info.name}, {"unit", info.unit},
                         {"meaning", info.meaning}, {"value", value},
                         {"min", info.range.min}, {"max", info.range.max}, {"step", info.step}});
  }
  std::set<uint32_t> keys;
  for (const GaugeReads& r : reads_) keys.insert(r.failure_keys.begin(), r.failure_keys.end());
  // What each failure key does to which gauges: {"6": [{"gauge", "action"}]}.
  json effects = json::object();
  for (size_t i = 0; i < reads_.size(); ++i)
    for (const auto& [key, actions] : reads_[i].failure_actions)
      for (uint32_t action : actions)
        effects[std::to_string(key)].push_back(
            {{"gauge", panel_->gauges()[i].instance->info().name},
             {"action", failure_action_verb(action)}});
  json gauges = json::array();
  for (size_t i = 0; i < panel_->gauges().size(); ++i) gauges.push_back(gauge_json(i, true));
  json log = json::array();
  for (const LogLine& l : log_) log.push_back({{"seq", l.seq}, {"text", l.text}});
  return {
      {"time", time_},
      {"flight", {{"name", flight_name_}, {"duration", flight_.duration}, {"time", time_},
                  {"playing", playing_}, {"speed", speed_}}},
      {"panel", {{"file", std::filesystem::path(source_.path).filename().string()},
                 {"path", served_path()},
                 {"read_only", source_.read_only || source_.single_module},
                 {"width", width_px_}, {"height", height()}, {"layout", tracker_.areas_version()},
                 {"windows", window_indices()}}},
      {"variables", std::move(variables)},
      {"gauges", std::move(gauges)},
      {"failures", {{"active", env_.failures()}, {"keys", keys}, {"effects", std::move(effects)}}},
      {"error", error_.empty() ? json(nullptr) : json(error_)},
      {"log", std::move(log)},
      {"frames", {{"count", stats_.count}, {"late", stats_.late},
                  {"max_ms", stats_.max_ms},
                  {"mean_ms", stats_.count ? stats_.total_ms / stats_.count : 0.0}}},
  };
}

json LivePanel::set_vars(const json& body) {
  // Every entry is parsed and checked before anything is written, so one bad entry leaves every
  // variable unchanged.
  if (!body.is_object()) throw BadRequest("expected an object of variable number or name to value");
  std::vector<std::pair<uint32_t, double>> values;
  for (const auto& [key, value] : body.items()) {
    uint32_t number = 0;
    if (!key.empty() && std::all_of(key.begin(), key.end(), ::isdigit)) {
      // More than six digits counts as 0 and is refused, so "1234567", "70000" (above 65535) and
      // "0" all fail.
      const unsigned long n = key.size() <= 6 ? std::stoul(key) : 0;
      if (n == 0 || n > max_variable) throw BadRequest("variable " + key.substr(0, 20) + " is out of range");
      number = uint32_t(n);
    } else if (!variable_by_name(key, number)) {
      throw BadRequest("unknown variable '" + key.substr(0, 64) + "'" + variable_name_hint(key));
    }
    // Naming one variable twice, say by number and by name, lets the later entry in body.items()
    // win.
    values.emplace_back(number, number_of(value, "variable " + key.substr(0, 64)));
  }
  std::lock_guard lock(mutex_);
  // served_variable reads reads_, so this check waits for the lock.
  for (auto [number, value] : values)
    if (!served_variable(number))
      throw BadRequest("variable " + std::to_string(number) +
                       " is neither in the host's catalogue nor read by a gauge of this panel");
  json changed = json::object();
  for (auto [number, value] : values) {
    env_.set_var(number, value);
    changed[std::to_string(number)] = value;
  }
  // The values show from the next host frame on: displays name frames.
  return {{"set", changed}, {"after_frame", display_.frame()}};
}

json LivePanel::set_failures(const json& body) {
  // Takes either a bare array or an object whose "active" is an array.
  const json& list = body.is_object() && body.contains("active") ? body["active"] : body;
  if (!list.is_array()) throw BadRequest("expected an array of active failure keys");
  if (list.size() > max_failures) throw BadRequest("too many failure keys");
  std::set<uint32_t> keys;
  for (const json& k : list) {
    // is_number_integer rejects 2.0 and strings, so only JSON integers pass.
    if (!k.is_number_integer() || k.get<int64_t>() < 1 || k.get<int64_t>() > max_failure_key)
      throw BadRequest("a failure key must be an integer from 1 to 65535");
    // Duplicates collapse: [3, 3, 7] activates 3 and 7.
    keys.insert(uint32_t(k.get<int64_t>()));
  }
  std::lock_guard lock(mutex_);
  // Replaces the whole active set. The copy is needed because set_failure changes the set being
  // walked.
  for (uint32_t k : std::set<uint32_t>(env_.failures())) env_.set_failure(k, false);
  for (uint32_t k : keys) env_.set_failure(k, true);
  std::string text = "failures:";
  for (uint32_t k : keys) text += " " + std::to_string(k);
  log(keys.empty() ? "failures: none" : text);
  return {{"active", keys}};
}

json LivePanel::flight(const json& body) {
  // All fields are checked before the lock and before any change, so a bad field changes nothing.
  if (!body.is_object()) throw BadRequest("expected an object with play, speed or time");
  std::optional<bool> play;
  std::optional<double> speed, time;
  for (const auto& [key, value] : body.items()) {
    if (key == "play") {
      if (!value.is_boolean()) throw BadRequest("play must be true or false");
      play = value.get<bool>();
    } else if (key == "speed") {
      speed = number_of(value, "speed");
      if (*speed <= 0 || *speed > 1000) throw BadRequest("speed must be above 0 and at most 1000");
    } else if (key == "time") {
      time = number_of(value, "time");
    } else {
      throw BadRequest("unknown field '" + key.substr(0, 64) + "'");
    }
  }
  std::lock_guard lock(mutex_);
  // One writer at a time: while a feed drives the variables the flight
  // neither plays nor jumps to a time (both would write over the feed).
  if (feed_ && !feed_->paused() && (time || (play && *play && !playing_)))
    throw Conflict(feed_holds_flight);
  if (time) {
    // The scenario's state at the new time: a new player run up to it.
    time_ = std::clamp(*time, 0.0, flight_.duration);
    player_ = std::make_unique<ScenarioPlayer>(flight_);
    player_->advance(time_, env_);
  }
  // time is applied before play, so {"time": 30, "play": true} plays from 30 s.
  if (speed) speed_ = *speed;
  if (play && *play != playing_) {
    // Playing from the end restarts at 0, and apply_flight then builds a fresh player there.
    if (*play && time_ >= flight_.duration) time_ = 0, player_.reset();
    playing_ = *play;
    log(playing_ ? "flight playing from " + number_text(time_) + " s" : "flight paused");
  }
  return {{"time", time_}, {"playing", playing_}, {"speed", speed_}};
}

// Converts page pixels to design units, then to the gauge's background pixels. Gauges are searched
// from the last back so a later gauge covering an earlier one wins. Right and bottom edges are
// exclusive.
const PanelGauge* LivePanel::gauge_at(double x, double y, int& gx, int& gy) const {
  const double s = width_px_ / panel_->window().width;
  const double ux = x / s, uy = y / s;
  const auto& gauges = panel_->gauges();
  for (auto it = gauges.rbegin(); it != gauges.rend(); ++it) {
    if (ux < it->x || uy < it->y || ux >= it->x + it->width || uy >= it->y + it->height) continue;
    const GaugeInfo& info = it->instance->info();
    // With s = 2, (50, 30) is (25, 15) in units. A gauge at (10, 10), 40 by 20 units with an 80 by
    // 40 background, gives gx floor(15 * 80 / 40) = 30 and gy floor(5 * 40 / 20) = 10.
    gx = int(std::floor((ux - it->x) * info.background_width / it->width));
    gy = int(std::floor((uy - it->y) * info.background_height / it->height));
    return &*it;
  }
  return nullptr;
}

json LivePanel::click(double x, double y) {
  std::lock_guard lock(mutex_);
  // Drains events raised earlier into the log, so the list returned holds only this click's
  // events.
  collect_key_events();
  // A snapshot for the diff below. A variable first set by the click counts as having been 0.
  const std::map<uint32_t, double> before = env_.vars();
  const PanelClick c = panel_->click(x, y, width_px_);
  json out = {{"x", x}, {"y", y}, {"gauge", nullptr}};
  std::string line = "click (" + number_text(std::round(x)) + ", " + number_text(std::round(y)) + ")";
  if (c.gauge) {
    const std::string name = c.gauge->placement.module + "!" + c.gauge->placement.gauge;
    out["gauge"] = name;
    out["gauge_x"] = c.gauge_x;
    out["gauge_y"] = c.gauge_y;
    out["hit"] = c.result.hit;
    out["help_id"] = c.result.help_id;
    out["cursor"] = c.result.cursor;
    out["event"] = c.result.event_sent;
    out["function_called"] = c.result.function_called;
    line += " on " + name + " at (" + std::to_string(c.gauge_x) + ", " + std::to_string(c.gauge_y) + ")";
    // A point in a gauge but no mouse area differs from an area that takes no click.
    if (!c.result.inside_gauge) line += ": outside every mouse area";
    else if (!c.result.hit) line += ": no click area";
    if (c.result.event_sent) line += ": event " + describe_key_event(c.result.event_sent);
    if (c.result.function_called)
      line += ": function returned " + std::to_string(c.result.function_result);
  } else {
    line += ": no gauge";
  }
  json events = json::array();
  for (const KeyEvent& e : env_.key_events()) events.push_back({{"event", e.event_id}, {"value", e.value}});
  env_.clear_key_events();
  out["key_events"] = events;
  json changed = json::object();
  for (const auto& [number, value] : env_.vars()) {
    const auto old = before.find(number);
    const double was = old == before.end() ? 0.0 : old->second;
    // A variable removed from env_ during the click is not reported.
    if (was != value) {
      changed[std::to_string(number)] = {was, value};
      line += "; " + std::to_string(number) + ": " + number_text(was) + " -> " + number_text(value);
    }
  }
  out["changed"] = changed;
  log(line);
  return out;
}

// Read-only: nothing is sent to the gauge, unlike click(). A faulted gauge reports its point with
// area null.
json LivePanel::hover(double x, double y) {
  std::lock_guard lock(mutex_);
  int gx = 0, gy = 0;
  const PanelGauge* g = gauge_at(x, y, gx, gy);
  if (!g) return {{"gauge", nullptr}};
  // The pointer difference into the gauges' contiguous storage gives the index.
  const size_t index = size_t(g - panel_->gauges().data());
  json out = {{"gauge", index}, {"name", g->placement.module + "!" + g->placement.gauge},
              {"gauge_x", gx}, {"gauge_y", gy}, {"area", nullptr}};
  if (g->instance->faulted()) return out;
  const std::vector<MouseArea> areas = g->instance->mouse_areas();
  const auto hit = hit_area(areas, gx, gy);
  if (!hit) return out;
  const MouseArea& a = areas[*hit];
  const GaugeInfo& info = g->instance->info();
  const double s = width_px_ / panel_->window().width;
  const double ax = g->width * s / std::max(1, info.background_width);
  const double ay = g->height * s / std::max(1, info.background_height);
  // A child's help id, else the innermost parent's, as a click reports it.
  uint32_t help = a.help_id;
  if (!help && a.parent >= 0) help = areas[size_t(a.parent)].help_id;
  out["area"] = {{"parent", a.is_parent},
                 {"x", g->x * s + a.x * ax}, {"y", g->y * s + a.y * ay},
                 {"width", a.width * ax}, {"height", a.height * ay},
                 {"gauge_rect", {a.x, a.y, a.width, a.height}},
                 {"help_id", help}, {"cursor", a.cursor}, {"event", a.event_id},
                 {"event_name", event_name(a.event_id)},
                 {"function", a.function != 0},
                 {"clickable", (a.mouse_flags & mouse_left_click) != 0}};
  return out;
}

// Reports only what changed since this view's last call, and updates the view as it goes.
json LivePanel::changes(ClientView& view) {
  json out = json::object();
  const size_t n = tracker_.size();
  // After a reload changes the gauge count every version resets to 0, so each gauge is sent once.
  if (view.versions.size() != n) view.versions.assign(n, 0);
  json gauges = json::object();
  for (size_t i = 0; i < n; ++i)
    if (view.versions[i] != tracker_.version(i)) {
      view.versions[i] = tracker_.version(i);
      gauges[std::to_string(i)] = view.versions[i];
    }
  if (!gauges.empty()) out["gauges"] = std::move(gauges);
  if (view.layout != tracker_.areas_version()) out["layout"] = view.layout = tracker_.areas_version();
  json vars = json::object();
  for (const auto& [number, value] : env_.vars()) {
    if (!served_variable(number)) continue;
    auto it = view.vars.find(number);
    if (it == view.vars.end() || it->second != value) {
      view.vars[number] = value;
      vars[std::to_string(number)] = value;
    }
  }
  if (!vars.empty()) out["vars"] = std::move(vars);
  json lines = json::array();
  for (const LogLine& l : log_)
    if (l.seq > view.log_seq) lines.push_back(l.text);
  // The view jumps to the newest seq even when some lines were already trimmed.
  view.log_seq = log_seq_;
  if (!lines.empty()) out["log"] = std::move(lines);
  if (view.time != time_ || view.playing != playing_ || view.speed != speed_) {
    view.time = time_, view.playing = playing_, view.speed = speed_;
    out["flight"] = {{"time", time_}, {"playing", playing_}, {"speed", speed_}};
  }
  // A view's first call always sends error and failures, even when they are empty or null.
  if (!view.started || view.error != error_) {
    view.error = error_;
    out["error"] = error_.empty() ? json(nullptr) : json(error_);
  }
  if (!view.started || view.failures != env_.failures()) {
    view.failures = env_.failures();
    out["failures"] = env_.failures();
  }
  view.started = true;
  return out;
}

// Fills version with the tracker version the bytes belong to. A cached picture is returned at
// once; otherwise drawing goes to the drawing thread, and draw_gauge_png checks again since a
// queued job may have filled the cache meanwhile.
std::string LivePanel::gauge_png(size_t index, uint64_t& version) {
  {
    std::lock_guard lock(mutex_);
    if (index >= panel_->gauges().size()) throw std::out_of_range("no such gauge");
    version = tracker_.version(index);
    if (pngs_[index].version == version && !pngs_[index].bytes.empty()) return pngs_[index].bytes;
  }
  // Capturing version by reference works because run() blocks until the job is done.
  return drawing_.run([this, index, &version] { return draw_gauge_png(index, version); });
}

std::string LivePanel::draw_gauge_png(size_t index, uint64_t& version) {
  render::Surface surface;
  {
    std::lock_guard lock(mutex_);
    if (index >= panel_->gauges().size()) throw std::out_of_range("no such gauge");
    version = tracker_.version(index);
    if (pngs_[index].version == version && !pngs_[index].bytes.empty()) return pngs_[index].bytes;
    // The picture is drawn under the lock, while PNG encoding runs without it so requests go on.
    surface = panel_->gauge_picture(index, width_px_);
  }
  std::string bytes = encode_png(surface.get());
  std::lock_guard lock(mutex_);
  // The bytes are cached only if no newer frame changed the gauge meanwhile. The size check covers
  // a reload that shrank the list.
  if (index < pngs_.size() && tracker_.version(index) == version) pngs_[index] = {version, bytes};
  return bytes;
}

std::string LivePanel::panel_png() {
  // The whole window is drawn under the lock and encoded outside it. Nothing is cached.
  return drawing_.run([this] {
    render::Surface surface;
    {
      std::lock_guard lock(mutex_);
      surface = panel_->draw(width_px_);
    }
    return encode_png(surface.get());
  });
}

std::string LivePanel::picture_png(uint64_t generation, size_t gauge, uint32_t id, int layer) {
  Image image;
  {
    std::lock_guard lock(mutex_);
    // A generation from before the display last changed is refused, so an old picture address
    // cannot name another gauge's image.
    if (generation != display_.generation() || gauge >= panel_->gauges().size())
      throw std::out_of_range("no such picture");
    const Image* found = panel_->gauges()[gauge].instance->image(id);
    if (!found) throw std::out_of_range("no such picture");
    // The image is copied so the layer can be rendered after the lock is released.
    image = *found;
  }
  render::Surface surface = render::picture_layer(image, render::PictureLayer(layer));
  if (!surface) throw std::out_of_range("no such picture");
  return encode_png(surface.get());
}

std::string LivePanel::display_background_png(uint64_t generation, size_t window) {
  Image image;
  {
    std::lock_guard lock(mutex_);
    // The same generation check as picture_png, then the background of the region showing that
    // window.
    if (generation != display_.generation()) throw std::out_of_range("no such window");
    const auto& regions = panel_->regions();
    const auto r = std::find_if(regions.begin(), regions.end(),
                                [&](const Panel::Region& r) { return r.window == window; });
    if (r == regions.end() || !r->background) throw std::out_of_range("no such window");
    image = *r->background;
  }
  render::Surface surface = render::picture_layer(image, render::PictureLayer::black_transparent);
  if (!surface) throw std::out_of_range("no such window");
  return encode_png(surface.get());
}

std::pair<std::string, std::string> LivePanel::font_file(size_t index) {
  std::string path;
  {
    std::lock_guard lock(mutex_);
    const DisplayFont* font = display_.font(index);
    if (!font || font->file.empty()) throw std::out_of_range("no such font");
    path = font->file;
  }
  // A font file is a few hundred KiB; a CJK one a few tens of MiB.
  constexpr size_t max_font_bytes = size_t(48) << 20;
  // The path is taken under the lock and the file is read without it, up to 48 MiB.
  FileBytes read = read_regular_file(path, max_font_bytes);
  if (!read.problem.empty()) throw std::out_of_range("font not readable: " + read.problem);
  const std::string ext = std::filesystem::path(path).extension().string();
  // Only lowercase or uppercase extensions are recognised: ".Ttf" is served as
  // application/octet-stream.
  const char* type = ext == ".ttf" || ext == ".TTF"   ? "font/ttf"
                     : ext == ".otf" || ext == ".OTF" ? "font/otf"
                                                      : "application/octet-stream";
  return {std::move(read.bytes), type};
}

}  // namespace gh::server
