#include "host/cli/file_kind.h"

#include <cctype>
#include <filesystem>

#include "host/cli/arguments.h"
#include "host/cli/output_file.h"
#include "host/pe/file_check.h"

namespace gh::cli {

FileKind file_kind(const std::string& path) {
  // A panel's window section comes early; the first 64 KiB are enough.
  // Read as every file is: a pipe or a device is not waited on, it is
  // `other`, and the reader names what it is.
  const FileBytes start = read_regular_file_start(path, 64 * 1024);
  if (!start.problem.empty()) return FileKind::other;
  const std::string& head = start.bytes;
  if (head.rfind("MZ", 0) == 0) return FileKind::module;
  // A section line naming a window ("[Window00]", any case or spacing).
  size_t at = 0;
  while (at < head.size()) {
    size_t end = head.find('\n', at);
    if (end == std::string::npos) end = head.size();
    const size_t i = head.find_first_not_of(" \t", at);
    if (i < end && head[i] == '[') {
      std::string line = head.substr(i, end - i);
      for (char& c : line) c = char(std::tolower(static_cast<unsigned char>(c)));
      if (line.find("window") != std::string::npos) return FileKind::panel;
    }
    at = end + 1;
  }
  return FileKind::other;
}

void expect_module_file(const std::string& path) {
  const FileKind kind = file_kind(path);
  if (kind == FileKind::panel)
    throw UsageError(path + " is a panel configuration, not a gauge module (gaugehost panel " +
                     path + " -o FILE.png draws it)");
  // A file that is there but is neither (a text, a picture): the module
  // reader would only say what its first bytes are not.
  std::error_code error;
  if (kind == FileKind::other && std::filesystem::is_regular_file(path, error) && !error)
    throw UsageError(path + " is not a gauge module: a .gau file was expected");
}

void expect_panel_file(const std::string& path) {
  const FileKind kind = file_kind(path);
  if (kind == FileKind::module)
    throw UsageError(path + " is a gauge module, not a panel configuration (gaugehost render " +
                     path + " -o FILE.png draws it)");
  // A file that is there but has no window (a scenario, say): the reader
  // would only stumble over its first line.
  std::error_code error;
  if (kind == FileKind::other && std::filesystem::is_regular_file(path, error) &&
      std::filesystem::file_size(path, error) > 0 && !error)
    throw UsageError(path + " is not a panel configuration: it has no [WindowNN] section");
}

void expect_png_output(const std::string& target) {
  if (target == "-") return;
  const std::string extension = extension_of(target);
  if (extension == "png") return;
  throw UsageError(
      (extension.empty() ? "output '" + target + "' has no extension"
                         : "unknown picture format '." + extension + "' of '" + target + "'") +
      " (this command writes .png)");
}

}  // namespace gh::cli
