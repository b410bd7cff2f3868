// The panel studio's side of LivePanel: the panel file, the gauge folder's
// modules with thumbnails, the windows' backgrounds, saving.
#include <algorithm>
#include <filesystem>

#include "host/panel/background_picture.h"
#include "host/panel/text_fields.h"
#include "host/render/gauge_picture.h"
#include "host/runtime/module_text.h"
#include "host/server/live_panel.h"
#include "host/server/panel_file_edit.h"

namespace gh::server {
namespace {

constexpr size_t max_modules = 256;     // modules listed from the gauge folder
constexpr int thumbnail_width = 96;     // pixels
constexpr int background_width = 1024;  // pixels of a window's background picture

}  // namespace

// Runs at most once per LivePanel: the flag is set before any work, so a failed or partial scan is
// not repeated. The scan stops after 100000 directory entries and takes ".gau" files in any letter
// case. Paths are sorted and the first `max_modules` kept. Each module runs against a scratch
// environment seeded with the panel's current variables, so thumbnails match the panel and the
// live variables stay untouched.
void LivePanel::find_modules() {
  if (modules_found_) return;
  modules_found_ = true;
  std::vector<std::string> files;
  std::error_code error;
  std::filesystem::directory_iterator it(source_.gauge_dir, error), end;
  for (int seen = 0; !error && it != end && seen < 100000; it.increment(error), ++seen) {
    const std::filesystem::path p = it->path();
    if (lower(p.extension().string()) == ".gau" && it->is_regular_file(error))
      files.push_back(p.string());
  }
  std::sort(files.begin(), files.end());
  if (files.size() > max_modules) files.resize(max_modules);
  for (const std::string& file : files) {
    try {
      HostEnvironment scratch;  // the panel's variables: thumbnails as the panel shows now
      for (const auto& [number, value] : env_.vars()) scratch.set_var(number, value);
      auto gauge = GaugeInstance::load(file, scratch);
      if (!gauge->install() || !gauge->initialize()) continue;
      gauge->frame();
      const GaugeInfo& info = gauge->info();
      // Modules that fail to install or initialize, or have no positive background size, are
      // dropped silently. A thumbnail that cannot be drawn keeps the module listed with an empty
      // PNG.
      if (info.background_width <= 0 || info.background_height <= 0) continue;
      std::string png;
      try {
        png = encode_png(render::draw_gauge(render::scene_of(*gauge), {.width = thumbnail_width}).get());
      } catch (const std::exception&) {
        // listed without a picture
      }
      modules_.push_back({.file = file,
                          .module = std::filesystem::path(file).stem().string(),
                          .gauge = info.name,
                          .width = double(info.size_x_mm),  // as a line without a width
                          .background_width = info.background_width,
                          .background_height = info.background_height,
                          .png = std::move(png)});
    } catch (const std::exception& e) {
      log("gauge folder: " + std::filesystem::path(file).filename().string() + " left out: " + e.what());
    }
  }
}

// The list's "index" is the position in `modules_`, the number `module_png` takes. The list is
// built after the drawing thread has returned, under a fresh lock.
json LivePanel::modules() {
  // Loading the modules runs their code: on the drawing thread, once.
  drawing_.run([this] {
    std::lock_guard lock(mutex_);
    find_modules();
    return std::string();
  });
  std::lock_guard lock(mutex_);
  json list = json::array();
  for (size_t i = 0; i < modules_.size(); ++i) {
    const Module& m = modules_[i];
    list.push_back({{"index", i}, {"module", m.module}, {"gauge", m.gauge}, {"width", m.width},
                    {"background_width", m.background_width},
                    {"background_height", m.background_height}});
  }
  return {{"folder", source_.gauge_dir}, {"modules", std::move(list)}};
}

// Throws out_of_range both past the list's end and for a module listed without a thumbnail.
std::string LivePanel::module_png(size_t index) {
  modules();
  std::lock_guard lock(mutex_);
  if (index >= modules_.size() || modules_[index].png.empty()) throw std::out_of_range("no such module");
  return modules_[index].png;
}

// The window and its background are copied under the lock; drawing happens outside it on the
// drawing thread. If several regions belong to the window, the last one's background is used. The
// height keeps the window's aspect at 1024 px wide: an 800 × 600 window gives 768, clamped to
// 1…8192.
std::string LivePanel::background_png(size_t window) {
  return drawing_.run([this, window] {
    PanelWindow w;
    std::optional<Image> picture;
    {
      std::lock_guard lock(mutex_);
      if (source_.single_module || window >= config_.windows.size())
        throw std::out_of_range("no such window");
      w = config_.windows[window];
      for (const Panel::Region& r : panel_->regions())
        if (r.window == window) picture = r.background;
    }
    const int height = std::clamp(int(std::lround(background_width * w.height / w.width)), 1, 8192);
    render::Surface surface = render::make_surface(background_width, height);
    render::Context cr = render::make_context(surface.get());
    cairo_set_source_rgb(cr.get(), board_colour.red, board_colour.green, board_colour.blue);
    cairo_paint(cr.get());
    if (picture) paint_background_picture(cr.get(), *picture, 0, 0, background_width, height);
    return encode_png(surface.get());
  });
}

// The board is drawn under the lock at the panel's current width; only the PNG encoding happens
// after it is released.
std::string LivePanel::board_png() {
  return drawing_.run([this] {
    render::Surface surface;
    {
      std::lock_guard lock(mutex_);
      surface = panel_->draw_board(width_px_);
    }
    return encode_png(surface.get());
  });
}

json LivePanel::panel_file() {
  std::lock_guard lock(mutex_);
  if (source_.single_module) throw Forbidden("one gauge is served, not a panel file");
  json out = panel_file_json(config_);
  out["path"] = source_.path;
  out["read_only"] = source_.read_only;
  return out;
}

// A stale fingerprint or a file changed on disk is answered as a JSON body with status 409, not
// thrown, so the page can offer to overwrite. A backup is asked for only until one save has made
// one. After a save, the panel is rebuilt from the saved files. A failed rebuild leaves its error
// on one line in `error_`, and the file watch is renewed either way. The returned fingerprint is
// what the page sends with its next save.
json LivePanel::save_panel_file(const json& body) {
  std::lock_guard lock(mutex_);
  if (source_.single_module) throw Forbidden("one gauge is served, not a panel file");
  if (source_.read_only) throw Forbidden("the server was started with --read-only");
  if (!body.is_object() || !body.contains("fingerprint") || !body["fingerprint"].is_string())
    throw BadRequest("edit: missing \"fingerprint\"");
  const bool overwrite = body.value("overwrite", false);
  // The file changed since the page read it (the server has reloaded it
  // since): overwriting puts the page's layout over the file as it is now.
  if (body["fingerprint"] != text_fingerprint(config_.text) && !overwrite)
    return {{"status", 409}, {"message", source_.path + " changed on disk since this page read it"}};
  const std::vector<PanelWindow> edited = edited_windows(body, config_);
  SaveOutcome outcome;
  try {
    outcome = server::save_panel_file(config_, edited, overwrite, !backed_up_);
  } catch (const PanelConfigError& e) {
    throw BadRequest(std::string("not saved: ") + e.what());
  }
  if (outcome.result == SaveOutcome::Result::changed_on_disk)
    return {{"status", 409}, {"message", outcome.message}};
  tell("studio", outcome.message);
  if (outcome.result == SaveOutcome::Result::saved) {
    backed_up_ = backed_up_ || outcome.backed_up;
    // The saved file is what the panel shows from now on.
    try {
      adopt(build_panel(read_files()));
      error_.clear();
    } catch (const std::exception& e) {
      std::string line = e.what();
      std::replace(line.begin(), line.end(), '\n', ' ');
      error_ = line;
      tell("reload failed", line);
    }
    watch_files();
  }
  return {{"status", 200}, {"message", outcome.message}, {"saved", outcome.result == SaveOutcome::Result::saved},
          {"fingerprint", text_fingerprint(outcome.text)}};
}

// `modules()` takes `mutex_` itself, so it runs before the lock here. The edit is checked by
// reparsing the rewritten text without saving it. Only loaded gauges of the served window, or of
// every window, are laid out, each matched to a gauge-folder module by name in any letter case. A
// gauge whose module is missing becomes a "path:line" warning instead.
json LivePanel::check_panel_edit(const json& body) {
  modules();  // the gauge folder's sizes, read once
  std::lock_guard lock(mutex_);
  if (source_.single_module) throw Forbidden("one gauge is served, not a panel file");
  const std::vector<PanelWindow> edited = edited_windows(body, config_);
  PanelConfig check;
  try {
    check = parse_panel_config(rewrite_panel_text(config_, edited), config_.path);
  } catch (const PanelConfigError& e) {
    throw BadRequest(std::string("not saved as it stands: ") + e.what());
  }
  for (size_t w = 0; w < check.windows.size(); ++w) {  // sizes as the edit has them
    check.windows[w].width = edited[w].width;
    check.windows[w].height = edited[w].height;
  }
  std::vector<std::string> warnings = check.warnings;
  std::vector<LaidOutGauge> laid_out;
  json windows = json::array();
  for (size_t w = 0; w < check.windows.size(); ++w) {
    json not_loaded = json::array();
    for (const GaugePlacement& p : check.windows[w].gauges) {
      if (!p.loaded) not_loaded.push_back(p.key);
      if (!p.loaded || (source_.window != Panel::all_windows && source_.window != w)) continue;
      const auto m = std::find_if(modules_.begin(), modules_.end(), [&](const Module& m) {
        return iequals(m.module, p.module);
      });
      if (m == modules_.end()) {
        warnings.push_back(config_.path + ":" + std::to_string(p.line) + ": " + p.key + " (" +
                           p.module + "): no module " + p.module + " in the gauge folder");
        continue;
      }
      laid_out.push_back({.window = w, .placement = p,
                          .size = gauge_size(p, m->width, m->background_width, m->background_height)});
    }
    windows.push_back({{"not_loaded", std::move(not_loaded)}});
  }
  for (std::string& w : layout_warnings(check, laid_out)) warnings.push_back(std::move(w));
  // Warnings carry text from the panel file, so control characters are removed before they reach
  // the page.
  for (std::string& w : warnings) w = without_control_characters(w);
  return {{"warnings", std::move(warnings)}, {"windows", std::move(windows)}};
}

}  // namespace gh::server
