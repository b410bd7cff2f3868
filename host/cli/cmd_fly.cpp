// gaugehost fly: flies a scenario on a panel and writes it as an animated PNG, MP4, WebM or GIF.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <set>

#include "host/cli/progress_bar.h"
#include "host/cli/command.h"
#include "host/cli/feed_options.h"
#include "host/cli/numbers.h"
#include "host/panel/scenario.h"
#include "host/cli/flight_trace.h"
#include "host/cli/frame_encoder.h"
#include "host/cli/output_file.h"
#include "host/cli/panel_session.h"

namespace gh::cli {
namespace {

const std::string usage = std::string(
    "usage: gaugehost fly PANEL.cfg [SCENARIO] [OPTIONS] -o FILE\n"
    "       gaugehost fly PANEL.cfg --feed FLIGHT.csv [OPTIONS] -o FILE\n"
    "       gaugehost fly [SCENARIO] -c PANEL.cfg [OPTIONS] -o FILE\n"
    "\n"
    "Flies a scenario (default: the built-in short flight) on a panel window and\n"
    "writes it as an animation; the output's extension picks the format: .apng\n"
    "or .png (animated PNG), .mp4 (H.264), .webm (VP9), .gif. Pictures are\n"
    "encoded on other cores while the next frames fly. Every picture is one\n"
    "host frame: each gauge updates\n"
    "once, so rate-limited needles lag and settle as they would on the host.\n"
    "The clock runs with the scenario from 07:40:00 unless the scenario sets\n"
    "variables 3, 4 and 5 itself.\n"
    "\n"
    "With --feed a recorded flight (a file of simulator lines, such as\n"
    "FlightGear's generic protocol writes) drives the variables through the\n"
    "feed map instead, from the built-in cruise state; variables the map does\n"
    "not drive keep that state. Its --speed defaults to 1 (as recorded).\n"
    "\n"
    "options:\n") + panel_option_help +
    "                   (default 800)\n"
    "  --fps F          frames per second of the animation (default 18)\n"
    "  --speed X        scenario seconds per second of animation (default 20)\n"
    "  --max-frames N   refuse flights of more host frames (default 20000)\n"
    "  --print-builtin  print the built-in scenario and exit\n"
    "  --trace F.jsonl  write every frame's variables, events, failures and\n"
    "                   element states as one JSON line (see host/cli/README.md)\n"
    "  -o, --output F   the animation to write (- for standard output)\n"
    "  --format F       apng, mp4, webm or gif, for -o - or a name without an\n"
    "                   extension; it must agree with an extension given\n"
    "                   (default for -o -: apng)\n"
    "  --jobs N         threads compressing animated PNG frames (default: one\n"
    "                   per core); the file is the same byte for byte for any N\n" +
    std::string(feed_option_help) +
    "\n"
    "At least one of -o and --trace is needed. Files are written under a\n"
    "temporary name and renamed when complete. Exit status: 0; 1 error;\n"
    "2 bad arguments; 3 the flight was written but a gauge stopped (each\n"
    "stopped gauge is drawn hatched with STOPPED and named on stderr).\n";

int run(const std::vector<std::string>& args) {
  std::vector<OptionSpec> specs = panel_option_specs();
  specs.push_back({.name = "--fps"});
  specs.push_back({.name = "--speed"});
  specs.push_back({.name = "--print-builtin", .takes_value = false});
  specs.push_back({.name = "--output", .alias = "-o"});
  specs.push_back({.name = "--trace"});
  specs.push_back({.name = "--format"});
  specs.push_back({.name = "--max-frames"});
  specs.push_back({.name = "--jobs"});
  specs.insert(specs.end(), feed_option_specs().begin(), feed_option_specs().end());
  // Up to two positionals: the panel and a scenario, or only the scenario when -c names the panel.
  ParsedArguments parsed = parse_arguments(args, specs, 0, 2);
  // This returns before the panel argument is taken, so --print-builtin works with no panel given.
  if (parsed.has("--print-builtin")) {
    std::fputs(builtin_flight_text().c_str(), stdout);
    return 0;
  }
  // The panel first, then the scenario; with -c the only positional is the
  // scenario.
  const std::string config_path = take_panel_argument(parsed, "fly", 1);
  // At least one output is required: the animation, the trace, or both.
  if (!parsed.has("--output") && !parsed.has("--trace"))
    throw UsageError("no output given (-o FILE.apng, --trace FILE.jsonl or both)");
  const int fps = int(parse_integer(parsed.value_or("--fps", "18"), "--fps", 1, 100));
  const std::optional<feed::FeedSpec> feed_source = feed_spec(parsed);
  // Only a recorded file is accepted, because the frame count below comes from Feed::replay_length
  // of the source.
  if (feed_source && feed_source->kind != feed::FeedSpec::file)
    throw UsageError("fly --feed takes a recorded file, not a network feed");
  if (feed_source && !parsed.positionals.empty()) throw UsageError("give a scenario or --feed, not both");
  // The default speed depends on the source: 1 for a recording (as recorded), 20 for a scenario.
  // The text is kept for the over-the-limit message.
  const std::string speed_text = parsed.value_or("--speed", feed_source ? "1" : "20");
  const double speed = parse_real(speed_text, "--speed");
  if (speed <= 0 || speed > 10000) throw UsageError("--speed must be above 0 and at most 10000");
  const int width = panel_width(parsed, 800);
  // With a feed the built-in flight is still parsed, so scenario always holds a valid flight for
  // the ScenarioPlayer below, even though only the feed then drives the variables.
  const Scenario scenario = feed_source || parsed.positionals.empty()
                                ? parse_scenario(builtin_flight_text(), "built-in flight")
                                : load_scenario(parsed.positionals[0]);
  std::unique_ptr<feed::Feed> feed;
  // The length is the scenario's, unless a feed replaces it with the recording's replay length.
  double duration = scenario.duration;
  if (feed_source) {
    const feed::FeedMap map = feed_map(parsed);
    duration = feed::Feed::replay_length(*feed_source, map);
    feed = std::make_unique<feed::Feed>(*feed_source, map);
  }

  const long max_frames = long(parse_integer(parsed.value_or("--max-frames", "20000"),
                                             "--max-frames", 1, 100000000));
  // Counted in doubles first: a long scenario at a slow speed has more
  // frames than a long holds.
  const double wanted_frames = std::max(1.0, std::round(duration / speed * fps));
  // Example: 600 s at --speed 20 and --fps 18 gives 600 / 20 * 18 = 540 frames; at --speed 0.01 it
  // would be 1,080,000, over the default limit of 20000.
  if (wanted_frames > double(max_frames)) {
    char text[160];
    std::snprintf(text, sizeof text, "%.0f frames (%.0f s at --speed %s and --fps %d)",
                  wanted_frames, duration, speed_text.c_str(), fps);
    throw UsageError(std::string(text) + " is over the limit of " + std::to_string(max_frames) +
                     "; raise --max-frames to fly it");
  }
  // After the check the count fits in a long and is at least 1.
  const long frames = long(wanted_frames);
  // The worker count changes only the speed: per the usage text, the file is the same for any N.
  const int jobs = parsed.has("--jobs")
                       ? int(parse_integer(parsed.value_or("--jobs", ""), "--jobs", 1, 256))
                       : FrameEncoder::default_workers();

  const std::string target = parsed.value_or("--output", "");
  // The format comes from --format; for standard output the default is apng; otherwise it stays
  // empty so the extension decides.
  std::string format = parsed.value_or("--format", target == "-" ? "apng" : "");
  if (parsed.has("--output")) {
    const std::string extension = extension_of(target);
    const std::string given = format.empty() ? extension : format;
    // output_format_for turns a name or extension into the format used, empty when unknown. The
    // mismatch test compares these results, so a --format naming the extension's own format
    // passes, while one naming another format is refused.
    format = output_format_for(given);
    if (!format.empty() && !extension.empty() && given != extension &&
        output_format_for(extension) != format)
      throw UsageError("--format " + given + " does not match the extension of '" + target +
                       "' (the extension picks the format)");
    // An empty format here means either no extension and no --format, or a name that
    // output_format_for does not know; the message says which.
    if (format.empty())
      throw UsageError(
          (given.empty() ? std::string("output '") + target + "' has no extension"
                         : "unknown output format '" + given + "'") +
          " (use .apng, .png, .mp4, .webm or .gif, or --format)");
  }

  // The outputs first: one that cannot be written is refused before the work.
  std::unique_ptr<OutputFile> output;
  if (parsed.has("--output")) output = std::make_unique<OutputFile>(target);
  std::unique_ptr<FlightTrace> trace;
  if (parsed.has("--trace")) trace = std::make_unique<FlightTrace>(parsed.value_or("--trace", ""));
  // Under a feed the panel starts from the built-in cruise state; otherwise it starts from the
  // scenario's values at time 0, so the first frame already shows the flight's start.
  auto session = open_panel(config_path, parsed,
                            feed ? builtin_cruise_state() : scenario.values_at(0));
  HostEnvironment& env = session->environment;
  Panel& panel = *session->panel;
  std::unique_ptr<FrameEncoder> animation;
  // The encoder writes to the OutputFile's path; the target only becomes final at commit(), after
  // finish().
  if (output) animation = std::make_unique<FrameEncoder>(output->path(), format, fps, jobs);
  ProgressBar progress(frames);
  ScenarioPlayer player(scenario);
  double last_t = 0;
  // Starts with all bits set, so the first layout the feed reports (unless it equals this value)
  // prints the missing-column notes.
  uint64_t told_layout = ~uint64_t(0);
  // Shared across layout changes and passed to every missing_column_notes call, so each missing
  // column is named once per flight.
  std::set<std::string> told_columns;
  for (long f = 0; f < frames; ++f) {
    // Frames are spread evenly from 0 to duration inclusive. With 540 frames, f = 0 gives t = 0
    // and f = 539 gives t = duration. The max(1, …) keeps a single frame from dividing by zero;
    // that frame sits at t = 0.
    const double t = duration * double(f) / double(std::max(1L, frames - 1));
    if (trace) trace->begin_frame(env);
    // The feed is pumped by the time step since the last frame (0 on the first frame), while the
    // scenario player is moved to the absolute time t.
    if (feed) feed->pump(t - last_t, env);
    else player.advance(t, env);
    last_t = t;
    // The frame runs after the variables are set, so each gauge updates once on this frame's
    // values.
    panel.frame();
    if (feed && feed->layout() != told_layout) {
      // Each map column the recording lacks, named once with the gauges
      // it leaves at the built-in values.
      told_layout = feed->layout();
      std::vector<feed::GaugeVariables> gauges;
      // Each gauge is named module!gauge along with the variables it reads, so a note can say
      // which gauges a missing column leaves at the built-in values.
      for (const PanelGauge& g : panel.gauges())
        gauges.push_back({.name = g.placement.module + "!" + g.placement.gauge, .variables = g.instance->variables_read()});
      for (const std::string& note : feed::missing_column_notes(*feed, gauges, "built-in values", told_columns))
        std::fprintf(stderr, "gaugehost: note: %s\n", note.c_str());
    }
    // The trace is opened before the variables change and filled after the frame ran, so a line
    // holds both this frame's inputs and the states they produced.
    if (trace) trace->add_frame(f, t, env, panel);
    if (animation) {
      // When the encoder hands back a spare surface the panel draws into it; when it returns none,
      // panel.draw makes a new picture at the chosen width.
      render::Surface picture = animation->spare();
      if (picture) panel.draw_into(picture.get());
      else picture = panel.draw(width);
      animation->add(std::move(picture));
    }
    progress.show(f + 1);
  }
  // The trace is finished, then the encoder, and only then is the output committed, so the target
  // gets its final name only after finish() has returned.
  if (trace) trace->finish();
  int written = 0;
  if (animation) {
    written = animation->finish();
    output->commit();
  }
  progress.done();
  if (animation)
    std::fprintf(stderr, "gaugehost: %s: %s, %d frames (%ld host frames at %d per second)\n",
                 output->display_name().c_str(), format.c_str(), written, frames, fps);
  if (trace)
    std::fprintf(stderr, "gaugehost: %s: %ld frames traced\n", trace->display_name().c_str(),
                 frames);
  if (feed) {
    const feed::FeedStatus s = feed->status();
    // The count of bad lines is always shown; the last bad line's reason is added only when there
    // was one.
    std::fprintf(stderr, "gaugehost: feed %s: %llu lines, %llu bad%s%s\n", s.source.c_str(),
                 (unsigned long long)s.lines, (unsigned long long)s.bad,
                 s.bad ? " (the last: " : "", s.bad ? (s.last_bad_reason + ")").c_str() : "");
  }
  // The outputs are already written; a stopped gauge only turns the status to 3.
  return report_faults(panel) ? 3 : 0;
}

const CommandRegistration registration({
    .name = "fly",
    .summary = "fly a scenario on a panel and write it as APNG, MP4, WebM or GIF",
    .usage = usage,
    .run = run,
});

}  // namespace
}  // namespace gh::cli
