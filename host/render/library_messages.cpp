/*
 * Sends GLib's structured log messages to stderr as one line each: write_one_line picks the domain
 * and message fields, passes both through without_control_characters and prefixes the severity,
 * and route_library_messages installs it once.
 */
#include "host/render/library_messages.h"

#include <glib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/runtime/module_text.h"

namespace gh::render {
namespace {

GLogWriterOutput write_one_line(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  if (level & (G_LOG_LEVEL_DEBUG | G_LOG_LEVEL_INFO)) return G_LOG_WRITER_HANDLED;
  std::string domain = "GLib", message;
  for (gsize i = 0; i < count; ++i) {
    const GLogField& f = fields[i];
    // A negative length marks a NUL-terminated value; otherwise exactly that many bytes are taken.
    const std::string value = f.length < 0 ? std::string(static_cast<const char*>(f.value))
                                           : std::string(static_cast<const char*>(f.value), size_t(f.length));
    if (std::strcmp(f.key, "GLIB_DOMAIN") == 0) domain = value;
    else if (std::strcmp(f.key, "MESSAGE") == 0) message = value;
  }
  // Error and critical levels read as "error"; every other level that gets this far reads as
  // "warning".
  const char* what = (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) ? "error" : "warning";
  std::string line = "gaugehost: " + std::string(what) + ": " + without_control_characters(domain) + ": " +
                     without_control_characters(message);
  // Long lines are cut to 400 characters plus "...", before the newline is added.
  if (line.size() > 400) line = line.substr(0, 400) + "...";
  line += "\n";
  std::fputs(line.c_str(), stderr);
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

void route_library_messages() {
  // GLib takes one writer per process and stops a program that sets another.
  static const bool routed = (g_log_set_writer_func(write_one_line, nullptr, nullptr), true);
  (void)routed;
}

}  // namespace gh::render
