// What a file named on the command line holds, judged from its first bytes,
// so that a module given where a panel is expected (or the reverse) is named
// as such instead of failing inside the wrong reader; and the picture
// format an output name asks for.
#pragma once
#include <string>

namespace gh::cli {

enum class FileKind { module, panel, other };

// A module starts with the "MZ" signature; a panel configuration has a
// section line naming a window ([WindowNN]). Anything else, or a file that cannot be read, is
// `other` (the readers report what is wrong with it).
FileKind file_kind(const std::string& path);

// Throw UsageError when the file is the other kind, or is there but is
// neither (a module: no MZ signature; a panel: no window section).
void expect_module_file(const std::string& path);
void expect_panel_file(const std::string& path);

// Throws UsageError unless `target` is "-" or ends in .png: the commands
// that write one picture write PNG only.
void expect_png_output(const std::string& target);

}  // namespace gh::cli
