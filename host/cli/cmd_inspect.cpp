// gaugehost inspect: a module's records, decoded.
#include <cstdio>

#include "host/cli/command.h"
#include "host/cli/gauge_session.h"
#include "host/cli/record_tree.h"
#include "host/pe/dib.h"
#include "host/pe/pe_image.h"
#include "host/runtime/record_description.h"
#include "host/render/stopped_placeholder.h"
#include "host/render/text_box.h"

namespace gh::cli {
namespace {

const std::string usage =
    "usage: gaugehost inspect MODULE.gau [--json]\n"
    "\n"
    "Loads and installs the module and prints its records: the gauge header\n"
    "with its routines, every element of the tree bottom first with its\n"
    "fields (variables, callbacks, calibration tables with the angles the\n"
    "host computed, failure and highlight lists) and the mouse areas in\n"
    "background pixels, and every host variable the module reads, with its\n"
    "catalogue name: those its records name and those its code looks up,\n"
    "traced while it installs, initializes and runs one frame; then every\n"
    "bitmap the module holds, with its size and bits per pixel. A module that\n"
    "faults there is shown as far as it got, with \"stopped\", exit status 3.\n"
    "\n"
    "options:\n"
    "  --json           print JSON instead of text\n";

// Every bitmap resource of the module file in increasing id order (as the
// resource directory lists them), with its size as stored.
RecordList bitmaps(const std::string& module_path) {
  // The module file is read again here on its own, so the bitmaps are listed from the file's
  // resources, apart from the gauge session.
  const PeImage pe = load_pe_file(module_path);
  RecordList list;
  for (const PeResource& r : pe.resources) {
    // Resource type 2 is the Windows bitmap resource type; every other resource is skipped.
    if (r.type != 2) continue;
    RecordNode bitmap;
    bitmap.add("id", Hex{r.id});
    // A bitmap that fails to decode is listed with its error under "unreadable" instead of ending
    // the whole listing.
    try {
      const Image image = decode_dib(pe.resource_bytes(r));
      bitmap.add("width", image.width).add("height", image.height)
          .add("bits_per_pixel", image.bits_per_pixel);
    } catch (const PeError& error) {
      bitmap.add("unreadable", std::string(error.what()));
    }
    list.push_back(std::move(bitmap));
  }
  return list;
}

int run(const std::vector<std::string>& args) {
  const ParsedArguments parsed =
      parse_arguments(args, {{.name = "--json", .takes_value = false}}, 1, 1);
  // The module runs with no variables and no failures for a single frame, which is enough to trace
  // the variables it looks up.
  auto session = run_gauge(parsed.positionals[0], {.vars = {}, .failures = {}, .frames = 1}, true);
  RecordNode records = describe_gauge(*session->gauge, render::substituted_font_family);
  records.add("bitmaps", bitmaps(parsed.positionals[0]));
  const GaugeInstance& gauge = *session->gauge;
  // A fault adds a short "stopped" reason, so the text and the JSON both show how far the module
  // got.
  if (gauge.faulted())
    records.add("stopped", render::short_stop_reason(gauge.fault_message(), gauge.info().module_file));
  // The records are printed in full before the stop is reported, so a faulted module still gets
  // its listing before exit status 3.
  std::fputs((parsed.has("--json") ? record_json(records) : record_text(records)).c_str(), stdout);
  if (!gauge.faulted()) return 0;
  report_stopped(gauge);
  return exit_gauge_stopped;
}

const CommandRegistration registration({
    .name = "inspect",
    .summary = "print a module's decoded records",
    .usage = usage,
    .run = run,
});

}  // namespace
}  // namespace gh::cli
