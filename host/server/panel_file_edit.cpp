/*
 * Turns the loaded panel configuration into JSON for the page, reads an edited window list back
 * with every field checked, and writes the rewritten text over the panel file. `panel_file_json`
 * gives the page the windows and a fingerprint of the text it starts from. `edited_windows` builds
 * new windows from the request against that same configuration, throwing BadRequest that names the
 * window and gauge index. `save_panel_file` then rewrites the text, compares it with the file on
 * disk, and writes through a temporary file, with an optional backup written first.
 */
#include "host/server/panel_file_edit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/panel/panel_config.h"
#include "host/server/live_panel.h"

namespace gh::server {
namespace {

constexpr size_t max_edited_gauges = 64;  // per window, as the reader takes
constexpr double max_extent = 1e5;        // as the reader takes
constexpr size_t max_name = 200;

// Returns a reference into `object`, so it stays valid only while the request body lives; a
// non-object body counts as missing the field.
const json& field(const json& object, const char* name, const std::string& where) {
  if (!object.is_object() || !object.contains(name))
    throw BadRequest(where + ": missing \"" + name + "\"");
  return object.at(name);
}

// Rejects non-numbers, NaN, infinities and magnitudes above max_extent; with `positive`, zero and
// negatives fail too, so a width of 0 is out of range while an x of -50 passes.
double number(const json& object, const char* name, const std::string& where, bool positive) {
  const json& v = field(object, name, where);
  if (!v.is_number()) throw BadRequest(where + ": \"" + name + "\" must be a number");
  const double d = v.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > max_extent || (positive && d <= 0))
    throw BadRequest(where + ": \"" + name + "\" is out of range");
  return d;
}

std::optional<double> optional_size(const json& object, const char* name,
                                    const std::string& where) {
  // An absent key and an explicit null both mean no size; any other value must be a positive
  // number.
  if (!object.contains(name) || object.at(name).is_null()) return std::nullopt;
  return number(object, name, where, true);
}

// Length is counted in bytes, not characters; bytes at 0x80 and above pass, so UTF-8 names are
// accepted while C0 controls and DEL are refused.
std::string text(const json& object, const char* name, const std::string& where) {
  const json& v = field(object, name, where);
  if (!v.is_string() || v.get<std::string>().empty() || v.get<std::string>().size() > max_name)
    throw BadRequest(where + ": \"" + name + "\" must be a text of 1 to 200 bytes");
  const std::string s = v.get<std::string>();
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) throw BadRequest(where + ": \"" + name + "\" holds a control character");
  return s;
}

// Writes `bytes` to `path` through a new temporary file in the same folder
// (never following a link planted there) renamed over it; the new file
// gets `mode`.
void replace_file(const std::string& path, const std::string& bytes, mode_t mode) {
  const std::string temporary = path + ".saving";
  // errno is read before unlink can change it, and the temporary file is removed before throwing,
  // so a failed save leaves no .saving file behind.
  auto fail = [&](const std::string& what) {
    const std::string reason = std::strerror(errno);
    ::unlink(temporary.c_str());
    throw std::runtime_error(path + ": cannot save (" + what + ": " + reason + ")");
  };
  ::unlink(temporary.c_str());  // a leftover of an interrupted save
  // O_EXCL together with O_NOFOLLOW makes the open fail rather than write through anything that
  // appears at that name after the unlink; the mode is masked to permission bits.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        mode & 0777);
  if (fd < 0) fail("creating " + temporary);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write returning 0 is treated as a failure rather than retried, so the loop cannot spin
    // without making progress.
    if (n <= 0) {
      ::close(fd);
      fail("writing " + temporary);
    }
    done += size_t(n);
  }
  // The data reaches the disk before the rename, so the renamed file is never one whose contents
  // are still only buffered.
  if (::fsync(fd) != 0) {
    ::close(fd);
    fail("writing " + temporary);
  }
  if (::close(fd) != 0) fail("writing " + temporary);
  // A rename within one folder replaces the file in a single step: readers see either the old text
  // or the new, never a partial one.
  if (::rename(temporary.c_str(), path.c_str()) != 0) fail("renaming " + temporary);
}

}  // namespace

std::string text_fingerprint(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  // 16 hex digits plus the terminating NUL.
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

json panel_file_json(const PanelConfig& config) {
  json windows = json::array();
  for (size_t i = 0; i < config.windows.size(); ++i) {
    const PanelWindow& w = config.windows[i];
    json gauges = json::array();
    for (const GaugePlacement& g : w.gauges)
      gauges.push_back({{"key", g.key}, {"module", g.module}, {"gauge", g.gauge}, {"x", g.x},
                        {"y", g.y}, {"width", g.width ? json(*g.width) : json(nullptr)},
                        {"height", g.height ? json(*g.height) : json(nullptr)}, {"line", g.line},
                        {"loaded", g.loaded}});
    windows.push_back({{"index", i}, {"name", w.name}, {"title", w.title}, {"width", w.width},
                       {"height", w.height}, {"background", w.background},
                       {"position", w.position}, {"visible", w.visible}, {"ident", w.ident},
                       {"gauges", std::move(gauges)}});
  }
  return {{"fingerprint", text_fingerprint(config.text)}, {"windows", std::move(windows)},
          {"warnings", config.warnings}, {"decimals", config.decimals}};
}

std::vector<PanelWindow> edited_windows(const json& body, const PanelConfig& config) {
  const json& windows = field(body, "windows", "edit");
  // The window count must match exactly; an edit changes sizes and gauges but can never add or
  // remove windows.
  if (!windows.is_array() || windows.size() != config.windows.size())
    throw BadRequest("edit: \"windows\" must list the file's " +
                     std::to_string(config.windows.size()) + " windows");
  // Starts from a copy, so each window's name, title, background, position and other fields come
  // from the file unchanged.
  std::vector<PanelWindow> out = config.windows;
  for (size_t i = 0; i < out.size(); ++i) {
    const json& w = windows[i];
    const std::string where = "window " + std::to_string(i);
    out[i].width = number(w, "width", where, true);
    out[i].height = number(w, "height", where, true);
    const json& gauges = field(w, "gauges", where);
    if (!gauges.is_array() || gauges.size() > max_edited_gauges)
      throw BadRequest(where + ": \"gauges\" must be a list of at most " +
                       std::to_string(max_edited_gauges));
    // The posted list replaces the window's gauges wholesale; an empty list removes them all.
    out[i].gauges.clear();
    for (size_t k = 0; k < gauges.size(); ++k) {
      const json& g = gauges[k];
      const std::string at = where + " gauge " + std::to_string(k);
      // A braced list is evaluated left to right, so the first bad field in the order key, module,
      // gauge, x, y, width, height is the one reported.
      out[i].gauges.push_back({.key = text(g, "key", at),
                               .module = text(g, "module", at),
                               .gauge = text(g, "gauge", at),
                               .x = number(g, "x", at, false),
                               .y = number(g, "y", at, false),
                               .width = optional_size(g, "width", at),
                               .height = optional_size(g, "height", at)});
      GaugePlacement& added = out[i].gauges.back();
      // A height without a width is dropped: {"width": null, "height": 30} keeps neither.
      if (!added.width) added.height = std::nullopt;
      added.was = !g.contains("was") ? added.key
                  : g["was"].is_null() ? std::string()
                                       : text(g, "was", at);
    }
  }
  return out;
}

SaveOutcome save_panel_file(const PanelConfig& loaded, const std::vector<PanelWindow>& edited,
                            bool overwrite, bool backup) {
  RewriteCounts counts;
  const std::string text = rewrite_panel_text(loaded, edited, &counts);  // throws: nothing written
  const std::string& path = loaded.path;
  const std::string now = read_panel_file(path);
  // Checked before the on-disk comparison, so an edit that matches the current disk text reports
  // unchanged even if the file changed since loading.
  if (text == now)
    return {.result = SaveOutcome::Result::unchanged, .text = now,
            .message = path + " is unchanged: nothing written"};
  if (now != loaded.text && !overwrite)
    return {.result = SaveOutcome::Result::changed_on_disk,
            .message = path + " changed on disk since it was loaded"};
  struct stat st {};
  // The new file and the backup take the existing file's permissions, or 0644 when stat fails.
  const mode_t mode = ::stat(path.c_str(), &st) == 0 ? st.st_mode : 0644;
  // The backup is written first, so if it cannot be written the panel file is never touched.
  if (backup) replace_file(path + ".bak", now, mode);
  replace_file(path, text, mode);
  // For example, lines(1) gives "1 line" and lines(3) gives "3 lines"; the added and removed
  // counts are printed as bare numbers.
  auto lines = [](int n) { return std::to_string(n) + (n == 1 ? " line" : " lines"); };
  return {.result = SaveOutcome::Result::saved, .text = text,
          .message = "saved " + path + ": " + lines(counts.changed) + " changed, " +
                     std::to_string(counts.added) + " added, " + std::to_string(counts.removed) +
                     " removed" + (backup ? " (the file before kept as " + path + ".bak)" : ""),
          .backed_up = backup};
}

}  // namespace gh::server
