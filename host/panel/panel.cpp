/*
 * Lays out one window, or every window side by side, of a panel configuration and keeps a rendered
 * picture of it up to date. The constructor reads each module file once, loads and starts every
 * placed gauge, and shares picture surfaces between placements of the same file. frame() runs
 * every gauge that has not faulted and records which gauges' plotted elements changed. picture()
 * keeps a cached Output per pixel width, repaints only the gauge canvases that changed and
 * recomposes only the damaged rectangles. draw and draw_into copy that picture and add
 * stopped-gauge placeholders and the mouse overlay.
 */
#include "host/panel/panel.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "host/panel/background_picture.h"
#include "host/panel/text_fields.h"
#include "host/pe/file_check.h"
#include "host/render/image_surface.h"
#include "host/render/element_painter.h"
#include "host/render/render_error.h"
#include "host/render/mouse_overlay.h"
#include "host/render/stopped_placeholder.h"
#include "host/runtime/module_text.h"

namespace gh {
namespace {

// The board behind the gauges, and around the windows when several are
// drawn side by side.
constexpr double between_rgb[3] = {0.07, 0.07, 0.08};

// Messages take the form "path:line: what", naming the panel file line that caused them.
std::string at_line(const PanelConfig& config, int line, const std::string& what) {
  return config.path + ":" + std::to_string(line) + ": " + what;
}

[[noreturn]] void fail_at(const PanelConfig& config, int line, const std::string& what) {
  throw PanelConfigError(at_line(config, line, what));
}

}  // namespace

// Tries gauge_dir/module.gau first; if that is not a usable regular file, it scans the folder for
// a name equal when lower-cased. For example, module "Alt" finds "ALT.GAU". When nothing matches,
// it returns the exact path, so the caller's own file check reports the problem.
std::string module_file(const std::string& gauge_dir, const std::string& module) {
  const std::string exact = (std::filesystem::path(gauge_dir) / (module + ".gau")).string();
  if (regular_file_problem(exact).empty()) return exact;
  // The host's file system ignores letter case: so does the lookup.
  const std::string wanted = lower(module + ".gau");
  // The error_code overloads make a missing or unreadable folder end the scan instead of throwing.
  std::error_code error;
  std::filesystem::directory_iterator it(gauge_dir, error), end;
  // A gauge folder holds tens of files; a huge folder is not searched whole.
  for (int seen = 0; !error && it != end && seen < 100000; it.increment(error), ++seen)
    if (lower(it->path().filename().string()) == wanted &&
        regular_file_problem(it->path().string()).empty())
      return it->path().string();
  return exact;
}

// Feeds the config-level layout check the sizes the gauges actually got, which depend on each
// loaded module's background size.
std::vector<std::string> layout_warnings(const PanelConfig& config, const Panel& panel) {
  std::vector<LaidOutGauge> laid_out;
  for (const PanelGauge& g : panel.gauges())
    laid_out.push_back({.window = g.window, .placement = g.placement,
                        .size = {.width = g.width, .height = g.height}});
  return layout_warnings(config, laid_out);
}

Panel::Panel(const PanelConfig& config, size_t window_index,
             const std::string& gauge_dir, HostEnvironment& env,
             std::map<std::string, PeImage> read_beforehand) {
  // all_windows selects every window; any other index must name an existing window.
  if (window_index != all_windows && window_index >= config.windows.size())
    throw PanelConfigError(config.path + ": no window " + std::to_string(window_index));
  // The windows drawn, left to right, top-aligned, a small gap apart.
  std::vector<size_t> shown;
  if (window_index == all_windows) {
    for (size_t i = 0; i < config.windows.size(); ++i) shown.push_back(i);
  } else {
    shown.push_back(window_index);
  }
  double tallest = 0;
  for (size_t i : shown) tallest = std::max(tallest, config.windows[i].height);
  // The gap scales with the tallest window: with windows 300 and 400 high, it is window_gap * 400.
  // A single window gets no gap.
  const double gap = shown.size() > 1 ? window_gap * tallest : 0;
  // The first shown window's settings are kept, while its gauges, width and height are rebuilt
  // below for the combined board.
  window_ = config.windows[shown.front()];
  window_.gauges.clear();
  window_.width = 0;
  window_.height = tallest;
  for (size_t i : shown) {
    const PanelWindow& w = config.windows[i];
    // Gaps go only between windows: windows 640 and 320 wide with gap g give regions at 0 and 640
    // + g, and a total width of 960 + g.
    if (i != shown.front()) window_.width += gap;
    const double left = window_.width;
    regions_.push_back({.window = i, .x = left, .width = w.width, .height = w.height,
                        .background = std::nullopt});
    if (!w.background.empty())
      regions_.back().background = read_background_picture(background_path(config, w));
    for (GaugePlacement p : w.gauges) {
      if (!p.loaded) continue;  // past a gap in the numbering (the file's warning says so)
      window_.gauges.push_back(p);
      // placed_region_ runs parallel to window_.gauges: entry k is the region of the k-th kept
      // placement.
      placed_region_.push_back(regions_.size() - 1);
    }
    window_.width += w.width;
  }
  if (shown.size() > 1) window_.name = "every window";
  // Each module file is read once; its placements load from that parse and
  // share its bytes and its picture surfaces (the same bitmaps).
  struct Module {
    PeImage parse;
    std::shared_ptr<render::PictureSurfaces> surfaces;
  };
  std::map<std::string, Module> modules;
  for (const GaugePlacement& p : window_.gauges) {
    const std::string file = module_file(gauge_dir, p.module);
    const auto before = read_beforehand.find(file);
    // Files supplied in read_beforehand, or already read for an earlier placement, skip the
    // existence check.
    if (before == read_beforehand.end() && !modules.count(file))
      if (const std::string problem = regular_file_problem(file); !problem.empty())
        throw MissingModuleError(at_line(config, p.line, "unknown module '" + p.module + "' (" +
                                                             file + ": " + problem + ")"));
    const std::string exact = (std::filesystem::path(gauge_dir) / (p.module + ".gau")).string();
    // A note records placements whose module was found only by the case-insensitive search.
    if (file != exact)
      notes_.push_back(config.path + ":" + std::to_string(p.line) + ": module '" + p.module +
                       "' is the file " + std::filesystem::path(file).filename().string());
    // One PanelGauge is pushed per placement and fail_at throws before any push, so gauges_.size()
    // is this placement's index into placed_region_.
    const size_t region = placed_region_[gauges_.size()];
    PanelGauge g{.placement = p, .window = regions_[region].window};
    try {
      auto module = modules.find(file);
      // A file's read_beforehand parse is moved in on first use; later placements of the same file
      // find it in modules.
      if (module == modules.end() && before != read_beforehand.end())
        module = modules.emplace(file, Module{std::move(before->second), nullptr}).first;
      else if (module == modules.end())
        module = modules.emplace(file, Module{GaugeInstance::read_module(file), nullptr}).first;
      // Read and load failures become PanelConfigError pointing at the placement's line.
      g.instance = GaugeInstance::load(module->second.parse, file, env);
    } catch (const LoadError& e) {
      fail_at(config, p.line, e.what());
    }
    if (g.instance->info().name != p.gauge)
      fail_at(config, p.line, "module '" + p.module + "' has no gauge '" + without_control_characters(p.gauge) +
                                  "' (its gauge is '" + g.instance->info().name + "')");
    // The gauge is installed and initialized before its info is used for sizing.
    g.instance->install();
    g.instance->initialize();
    const GaugeInfo& info = g.instance->info();
    // Gauges shift right by their region's left edge; y stays as placed because the windows are
    // top-aligned.
    g.x = p.x + regions_[region].x;
    g.y = p.y;
    const GaugeSize size = gauge_size(p, info.size_x_mm, info.background_width,
                                      info.background_height);
    g.width = size.width;
    g.height = size.height;
    const GaugeInstance& gauge = *g.instance;
    std::shared_ptr<render::PictureSurfaces>& shared = modules.at(file).surfaces;
    // Only the first placement of a file creates the surfaces; its lookup reads bitmaps through
    // that placement's gauge, and later placements share them.
    if (!shared)
      shared = std::make_shared<render::PictureSurfaces>(
          [&gauge](uint32_t id) { return gauge.image(id); });
    g.pictures = shared;
    gauges_.push_back(std::move(g));
  }
  // With nothing plotted and every revision at 0, the first frame() reports every gauge as
  // changed.
  plotted_.resize(gauges_.size());
  revisions_.assign(gauges_.size(), 0);
}

void Panel::frame() {
  changed_.clear();
  for (size_t i = 0; i < gauges_.size(); ++i) {
    GaugeInstance& gauge = *gauges_[i].instance;
    // A faulted gauge is not run, but its elements are still compared, so it keeps its last
    // picture.
    if (!gauge.faulted()) gauge.frame();
    // Revision 0 forces a change on the first frame even if the gauge plotted nothing.
    if (revisions_[i] == 0 || gauge.elements() != plotted_[i]) {
      plotted_[i] = gauge.elements();
      ++revisions_[i];
      changed_.push_back(i);
    }
  }
}

render::CanvasBox Panel::box_of(const PanelGauge& g, double scale) const {
  const GaugeInfo& info = g.instance->info();
  return {
      .x = g.x * scale,
      .y = g.y * scale,
      .width = g.width * scale,
      .height = g.height * scale,
      .background_width = info.background_width,
      .background_height = info.background_height,
  };
}

// The caller must hold outputs_mutex_. outputs_ is ordered least recently used first. A miss drops
// the front when the cache is full and appends a new Output; a hit rotates the found entry to the
// back. For example, widths [800, 1200, 640] asked for 800 become [1200, 640, 800]. The back is
// returned in every case.
Panel::Output& Panel::output(int width_px) const {
  auto found = std::find_if(outputs_.begin(), outputs_.end(),
                            [&](const Output& o) { return o.width == width_px; });
  if (found == outputs_.end()) {
    if (outputs_.size() >= max_kept_widths) outputs_.erase(outputs_.begin());
    const int height_px = picture_height(width_px);
    Output made{.width = width_px, .picture = render::make_surface(width_px, height_px)};
    // A plain board needs no stored picture, since paint_board fills it with board_colour.
    if (!plain_board()) made.board = board_picture(width_px, height_px);
    render::Context cr = render::make_context(made.picture.get());
    paint_board(cr.get(), made);
    // A gauge with only the board below it (no earlier gauge shares a
    // pixel) is kept over the board: composed by copying. One that shares
    // no pixel with any other gauge is kept in the picture's own pixels:
    // repainted in place, nothing to compose.
    std::vector<PixelRect> rects;
    for (size_t i = 0; i < gauges_.size(); ++i) rects.push_back(gauge_rect(i, width_px));
    // Rectangles are half-open, so touching edges do not meet: x 0..10 and x 10..20 share no
    // pixel.
    auto meet = [](const PixelRect& r, const PixelRect& o) {
      return o.x < r.x + r.width && r.x < o.x + o.width && o.y < r.y + r.height &&
             r.y < o.y + o.height;
    };
    for (size_t i = 0; i < gauges_.size(); ++i) {
      auto meets_i = [&](const PixelRect& o) { return meet(rects[i], o); };
      // Over a background picture nothing lies on one colour.
      const bool alone =
          plain_board() && std::none_of(rects.begin(), rects.begin() + i, meets_i);
      // alone means no earlier gauge overlaps on a single-colour board; apart also needs no later
      // gauge to overlap.
      const bool apart = alone && std::none_of(rects.begin() + i + 1, rects.end(), meets_i);
      made.canvases.push_back(std::make_unique<render::GaugeCanvas>(
          *gauges_[i].pictures,
          alone ? std::optional(board_colour)
                : std::nullopt,
          apart ? made.picture.get() : nullptr));
    }
    outputs_.push_back(std::move(made));
  } else if (found + 1 != outputs_.end()) {
    std::rotate(found, found + 1, outputs_.end());
  }
  return outputs_.back();
}

cairo_surface_t* Panel::picture(int width_px, bool repaint) const {
  std::lock_guard lock(outputs_mutex_);
  Output& out = output(width_px);
  // scale is pixels per panel unit, so the whole window width fills width_px.
  const double scale = width_px / window_.width;
  // Repaint what changed, noting where.
  std::vector<PixelRect> damage;
  for (size_t i = 0; i < gauges_.size(); ++i) {
    render::GaugeCanvas& canvas = *out.canvases[i];
    // show reports whether it repainted; only repainted gauges add damage.
    if (canvas.show(gauges_[i].instance->elements(), box_of(gauges_[i], scale), repaint))
      damage.push_back({canvas.left(), canvas.top(), canvas.width(), canvas.height()});
  }
  // Compose again where a gauge was repainted: the board, then every gauge
  // over that rectangle (gauges may overlap), in placement order. What lies
  // under an opaque gauge covering the whole rectangle is not drawn.
  render::Context cr = render::make_context(out.picture.get());
  for (const PixelRect& r : damage) {
    if (r.width <= 0 || r.height <= 0) continue;
    std::vector<const render::GaugeCanvas*> over;
    bool covered = false;
    for (const auto& canvas : out.canvases) {
      const int cx = canvas->left(), cy = canvas->top();
      if (cx >= r.x + r.width || cy >= r.y + r.height || cx + canvas->width() <= r.x ||
          cy + canvas->height() <= r.y)
        continue;
      // An opaque canvas covering the whole damaged rectangle hides everything before it, so the
      // list restarts from it.
      if (canvas->opaque() && cx <= r.x && cy <= r.y && cx + canvas->width() >= r.x + r.width &&
          cy + canvas->height() >= r.y + r.height) {
        over.clear();  // it covers the board and every gauge before it
        covered = true;
      }
      over.push_back(canvas.get());
    }
    // A gauge kept in the picture's own pixels is there already.
    if (covered && over.size() == 1 && over.front()->in_place()) continue;
    cairo_save(cr.get());
    cairo_rectangle(cr.get(), r.x, r.y, r.width, r.height);
    cairo_clip(cr.get());
    // When covered, the board is hidden by the covering gauge and is not painted.
    if (!covered) paint_board(cr.get(), out);
    for (const render::GaugeCanvas* canvas : over) canvas->compose(cr.get());
    cairo_restore(cr.get());
  }
  return out.picture.get();
}

bool Panel::plain_board() const {
  // The board is one colour only for a single window without a background picture.
  return regions_.size() == 1 && !regions_.front().background;
}

render::Surface Panel::board_picture(int width_px, int height_px) const {
  render::Surface board = render::make_surface(width_px, height_px);
  render::Context cr = render::make_context(board.get());
  // The between colour fills the whole picture first; each region then gets board_colour, and its
  // background picture on top.
  cairo_set_source_rgb(cr.get(), between_rgb[0], between_rgb[1], between_rgb[2]);
  cairo_paint(cr.get());
  const double scale = width_px / window_.width;
  for (const Region& r : regions_) {
    cairo_save(cr.get());
    cairo_scale(cr.get(), scale, scale);
    cairo_rectangle(cr.get(), r.x, 0, r.width, r.height);
    cairo_set_source_rgb(cr.get(), board_colour.red, board_colour.green, board_colour.blue);
    cairo_fill(cr.get());
    cairo_restore(cr.get());
    if (!r.background) continue;
    cairo_save(cr.get());
    cairo_scale(cr.get(), scale, scale);
    paint_background_picture(cr.get(), *r.background, r.x, 0, r.width, r.height);
    cairo_restore(cr.get());
  }
  return board;
}

render::Surface Panel::draw_board(int width_px) const {
  const int height_px = picture_height(width_px);
  if (!plain_board()) return board_picture(width_px, height_px);
  render::Surface board = render::make_surface(width_px, height_px);
  render::Context cr = render::make_context(board.get());
  cairo_set_source_rgb(cr.get(), board_colour.red, board_colour.green, board_colour.blue);
  cairo_paint(cr.get());
  return board;
}

void Panel::paint_board(cairo_t* cr, const Output& out) const {
  if (out.board) {
    cairo_set_source_surface(cr, out.board.get(), 0, 0);
  } else {
    cairo_set_source_rgb(cr, board_colour.red, board_colour.green, board_colour.blue);
  }
  cairo_paint(cr);
}

int Panel::picture_height(int width_px) const {
  // A 1024 x 768 window drawn 512 pixels wide has scale 0.5 and height 384. The !(height <= max)
  // test also rejects NaN.
  const double height = std::round(window_.height * (width_px / window_.width));
  if (width_px < 1 || width_px > max_picture_side || !(height <= max_picture_side))
    throw render::RenderError(
        "a panel picture " + std::to_string(width_px) + " pixels wide would be " +
        std::to_string(int64_t(std::min(height, 1e18))) +
        " pixels high; each side must be 1.." + std::to_string(max_picture_side));
  // max(1, ...) keeps a height that rounds to 0 at one pixel.
  return std::max(1, int(height));
}

render::Surface Panel::draw(int width_px, bool mouse_overlay) const {
  render::Surface copy = render::make_surface(width_px, picture_height(width_px));
  draw_into(copy.get(), mouse_overlay);
  return copy;
}

void Panel::draw_into(cairo_surface_t* target, bool mouse_overlay) const {
  const int width_px = cairo_image_surface_get_width(target);
  const double scale = width_px / window_.width;
  if (cairo_image_surface_get_height(target) != picture_height(width_px))
    throw render::RenderError("a panel picture " + std::to_string(width_px) +
                              " pixels wide must be " + std::to_string(picture_height(width_px)) +
                              " pixels high");
  render::Context cr = render::make_context(target);
  // SOURCE replaces the target's pixels, alpha included, instead of blending over what was there.
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
  // picture() takes outputs_mutex_ itself.
  cairo_set_source_surface(cr.get(), picture(width_px), 0, 0);
  cairo_paint(cr.get());
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_OVER);
  // Stopped gauges: their last picture under a placeholder.
  for (const PanelGauge& g : gauges_) {
    if (!g.instance->faulted()) continue;
    cairo_save(cr.get());
    cairo_scale(cr.get(), scale, scale);
    render::draw_stopped_placeholder(
        cr.get(), g.x, g.y, g.width, g.height,
        render::short_stop_reason(g.instance->fault_message(), g.instance->info().module_file));
    cairo_restore(cr.get());
  }
  if (!mouse_overlay) return;
  // The labels of all gauges laid out together, so none covers another or
  // is cut at a gauge's edge; then the outlines, clipped to each gauge, on
  // top, so every area's edge shows.
  render::OverlayLabels labels;
  // Pass 0 gathers every gauge's labels and draws them once, laid out together. Pass 1 draws the
  // outlines over them, clipped per gauge.
  for (int pass = 0; pass < 2; ++pass) {
    for (const PanelGauge& g : gauges_) {
      const GaugeInfo& info = g.instance->info();
      if (info.background_width <= 0 || info.background_height <= 0) continue;
      cairo_save(cr.get());
      cairo_scale(cr.get(), scale, scale);
      cairo_rectangle(cr.get(), g.x, g.y, g.width, g.height);
      cairo_clip(cr.get());
      cairo_translate(cr.get(), g.x, g.y);
      // This maps the gauge's background pixels, in which mouse areas are given, onto its drawn
      // box.
      cairo_scale(cr.get(), g.width / info.background_width,
                  g.height / info.background_height);
      const std::vector<MouseArea> areas = g.instance->mouse_areas();
      if (pass == 0) labels.add(cr.get(), areas);
      else render::draw_mouse_outlines(cr.get(), areas);
      cairo_restore(cr.get());
    }
    if (pass == 0)
      labels.draw(cr.get(), cairo_image_surface_get_width(target),
                  cairo_image_surface_get_height(target));
  }
}

PixelRect Panel::gauge_rect(size_t index, int width_px) const {
  const render::CanvasBox box = box_of(gauges_.at(index), width_px / window_.width);
  // floor and ceil make the rectangle cover every partly covered pixel: x 10.4 with width 20.2
  // gives left 10 and width ceil(30.6) - 10 = 21.
  const int left = int(std::floor(box.x)), top = int(std::floor(box.y));
  return {left, top, int(std::ceil(box.x + box.width)) - left,
          int(std::ceil(box.y + box.height)) - top};
}

render::Surface Panel::gauge_picture(size_t index, int width_px) const {
  const PixelRect r = gauge_rect(index, width_px);
  // picture() is called before locking because it takes outputs_mutex_ itself; it brings the
  // canvases up to date for this width.
  picture(width_px);
  std::lock_guard lock(outputs_mutex_);
  const render::GaugeCanvas& canvas = *output(width_px).canvases.at(index);
  // Sides are at least one pixel, so the surface is never empty.
  render::Surface copy = render::make_surface(std::max(1, r.width), std::max(1, r.height));
  // A canvas without a surface leaves the copy as make_surface made it.
  if (canvas.surface()) {
    render::Context cr = render::make_context(copy.get());
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr.get(), canvas.surface(), 0, 0);
    cairo_paint(cr.get());
  }
  return copy;
}

PanelClick Panel::click(double px, double py, int width_px) {
  const double scale = width_px / window_.width;
  // The pixel position is converted back to panel units.
  const double ux = px / scale, uy = py / scale;
  PanelClick out;
  // The gauge drawn last (on top) takes the click.
  for (auto it = gauges_.rbegin(); it != gauges_.rend(); ++it) {
    PanelGauge& g = *it;
    if (ux < g.x || uy < g.y || ux >= g.x + g.width || uy >= g.y + g.height) continue;
    const GaugeInfo& info = g.instance->info();
    out.gauge = &g;
    // This gives gauge-local background pixels: a gauge drawn 200 units wide with a 100-pixel
    // background turns a click 50 units in into 25.
    out.gauge_x = int(std::floor((ux - g.x) * info.background_width / g.width));
    out.gauge_y = int(std::floor((uy - g.y) * info.background_height / g.height));
    // A faulted gauge still takes the click and gets coordinates, but it is not run, so result
    // stays default.
    if (!g.instance->faulted()) out.result = g.instance->click(out.gauge_x, out.gauge_y);
    return out;
  }
  // A click outside every gauge returns out with no gauge set.
  return out;
}

std::vector<std::string> Panel::faults() const {
  std::vector<std::string> out;
  for (const PanelGauge& g : gauges_)
    if (g.instance->faulted())
      out.push_back(g.placement.key + ": " + g.instance->fault_message());
  return out;
}

}  // namespace gh
