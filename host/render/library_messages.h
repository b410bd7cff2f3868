// What the drawing libraries (GLib, GObject, Pango) have to say, as the
// host says things: one line on stderr starting "gaugehost: warning: ",
// the library's domain and its message with control bytes escaped, instead
// of their own several-line format. Debug and info messages are dropped.
#pragma once

namespace gh::render {

// Installs the route, before anything is drawn; later calls do nothing.
void route_library_messages();

}  // namespace gh::render
