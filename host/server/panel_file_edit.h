// The panel file as the page edits it: its windows and gauge lines as
// JSON, an edit read back from JSON with every field checked, and the save
// that writes the one file the server was started with.
//
// Saving writes the rewritten text (rewrite_panel_text: only the changed
// gaugeNN and size_mm lines differ) to a temporary file beside the panel
// file and renames it over the panel file. A save that would write the
// bytes already on disk writes nothing, not even the backup. The backup,
// PANEL.cfg.bak, is written by the first save of a serving session that
// writes: it holds the file as it was on disk just before, and later saves
// of that session leave it alone, so it never holds a copy the studio
// saved itself in that session. A file that changed on disk since it was
// loaded is not overwritten unless the request says so; a text that would
// not read back is refused with its line and nothing is written. No path
// ever comes from a request.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/panel/panel_config.h"

namespace gh::server {

using nlohmann::json;

// A short fingerprint of a text (FNV-1a, 16 hex digits): which version of
// the file a page's edit starts from.
std::string text_fingerprint(const std::string& text);

// {"fingerprint", "decimals", "warnings", "windows": [{"index", "name",
//  "title", "width", "height", "background", "position", "visible",
//  "ident", "gauges": [{"key", "module", "gauge", "x", "y", "width" (null:
//  none), "height", "line", "loaded"}]}]}
json panel_file_json(const PanelConfig& config);

// The windows of `config` with the gauges and sizes of `body["windows"]`
// (same count; per window "width", "height" and "gauges" as above, each
// gauge with "was": the key it had in the file, null for a gauge the edit
// adds; without "was" a gauge is the file's gauge of its own key).
// Throws BadRequest with one line for anything missing, mistyped or out of
// bounds.
std::vector<PanelWindow> edited_windows(const json& body, const PanelConfig& config);

struct SaveOutcome {
  enum class Result { saved, unchanged, changed_on_disk };
  Result result = Result::saved;
  std::string text;  // the file's text now (saved, unchanged)
  std::string message;  // "saved FILE: 2 lines changed, 1 added, 0 removed"
  bool backed_up = false;  // PANEL.cfg.bak was written
};

// Saves `edited` over `loaded` (the text the page's edit starts from) into
// loaded.path; `backup`: keep the file on disk as PANEL.cfg.bak first (the
// session's first save). Not written, saying why, when the file on disk is
// no longer `loaded.text` (unless `overwrite`), or when the text would not
// change. Throws PanelConfigError for an edit that does not read back and
// std::runtime_error (one line) when the file cannot be written.
SaveOutcome save_panel_file(const PanelConfig& loaded, const std::vector<PanelWindow>& edited,
                            bool overwrite, bool backup);

}  // namespace gh::server
