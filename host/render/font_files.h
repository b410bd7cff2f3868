// The font files text is drawn with, for drawing the same text elsewhere
// (a browser given the same file).
#pragma once
#include <string>

namespace gh::render {

// The file fontconfig loads for an installed `family` at `weight` (100 to
// 1000, Pango's scale); empty when it names none.
std::string font_file(const std::string& family, int weight);

}  // namespace gh::render
