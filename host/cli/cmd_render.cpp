// gaugehost render: draws a gauge to a PNG file.
#include <cstdio>
#include <set>

#include "host/cli/command.h"
#include "host/render/gauge_picture.h"
#include "host/cli/gauge_session.h"
#include "host/cli/file_kind.h"
#include "host/cli/output_file.h"
#include "host/render/stopped_placeholder.h"
#include "host/cli/numbers.h"
#include "host/render/png_writer.h"
#include "host/render/text_box.h"

namespace gh::cli {
namespace {

const std::string usage = std::string(
    "usage: gaugehost render MODULE.gau [OPTIONS] -o FILE.png\n"
    "\n"
    "Loads the module, runs its frames and draws the gauge as it plots it.\n"
    "\n"
    "options:\n") + session_option_help +
    "  --width W        scale the picture to W pixels wide (aspect kept);\n"
    "                   default: the gauge's own pixel size\n"
    "  --mouse-overlay  outline the mouse areas with their events and help ids\n"
    "  -o, --output F   the PNG file to write (required; - for standard output)\n"
    "\n"
    "A gauge that faults is drawn as it last was, dimmed, with a hatched frame,\n"
    "STOPPED and the reason; the exit status is then 3.\n";

// Warns on stderr for each face the strings name that has no installed
// stand-in (state and inspect show every face's stand-in as font_used).
void report_fonts(const std::vector<ElementState>& elements) {
  // A set, so each face is warned about once and in sorted order, however many strings use it.
  std::set<std::string> faces;
  for (const ElementState& e : elements)
    if (const auto* s = std::get_if<StringState>(&e.detail)) faces.insert(s->font_face);
  for (const std::string& face : faces) {
    // An empty warning means the face needs none.
    const std::string warning = render::font_substitution_warning(face);
    if (!warning.empty()) std::fprintf(stderr, "gaugehost: warning: %s\n", warning.c_str());
  }
}

// The picture of a gauge that stopped before it had a size.
constexpr int stopped_size = 256;

int run(const std::vector<std::string>& args) {
  std::vector<OptionSpec> specs = session_option_specs();
  specs.push_back({.name = "--width"});
  specs.push_back({.name = "--mouse-overlay", .takes_value = false});
  specs.push_back({.name = "--output", .alias = "-o"});
  const ParsedArguments parsed = parse_arguments(args, specs, 1, 1);
  // The session settings are parsed first, so a bad --var or --frames is reported before a missing
  // -o.
  const SessionSettings settings = session_settings(parsed);
  if (!parsed.has("--output")) throw UsageError("no output file given (-o FILE.png)");
  const std::string output = parsed.value_or("--output", "");
  expect_png_output(output);
  render::PictureOptions options{.mouse_overlay = parsed.has("--mouse-overlay")};
  // --width may be from 1 to render::max_output_width; without it the picture keeps the gauge's
  // own pixel size.
  if (parsed.has("--width"))
    options.width = int(parse_integer(parsed.value_or("--width", ""), "--width", 1,
                                      render::max_output_width));

  // The output first: one that cannot be written is refused before the work.
  OutputFile file(output);
  auto session = run_gauge(parsed.positionals[0], settings, true);
  const GaugeInstance& gauge = *session->gauge;
  render::GaugeScene scene = render::scene_of(gauge);
  // A gauge that faulted before it had a size still gets a picture: a 256 by 256 square with no
  // elements, holding only the placeholder.
  if (gauge.faulted() && (scene.width <= 0 || scene.height <= 0)) {
    // Stopped before it had a picture: the placeholder alone.
    scene.width = scene.height = stopped_size;
    scene.elements = nullptr;
  }
  // A gauge that did not fault but still has no size is an error, not an empty picture.
  if (scene.width <= 0 || scene.height <= 0)
    throw std::runtime_error(gauge.info().module_file +
                             ": the gauge has no size (no background picture installed)");
  const render::Surface picture = render::draw_gauge(scene, options);
  // The placeholder covers the whole surface at its drawn size, taken from the surface itself
  // rather than the scene, since --width may have scaled it.
  if (gauge.faulted()) {
    render::Context cr = render::make_context(picture.get());
    render::draw_stopped_placeholder(
        cr.get(), 0, 0, cairo_image_surface_get_width(picture.get()),
        cairo_image_surface_get_height(picture.get()),
        render::short_stop_reason(gauge.fault_message(), gauge.info().module_file));
  }
  render::write_png(picture.get(), file.path());
  file.commit();
  // Font warnings come after the PNG is written; they do not change the exit status.
  report_fonts(gauge.elements());
  // A stopped gauge still gets its picture written; only the status becomes exit_gauge_stopped.
  if (!gauge.faulted()) return 0;
  report_stopped(gauge);
  return exit_gauge_stopped;
}

const CommandRegistration registration({
    .name = "render",
    .summary = "draw a gauge to a PNG file",
    .usage = usage,
    .run = run,
});

}  // namespace
}  // namespace gh::cli
