/*
 * Asks fontconfig which file it would load for a family and weight. It builds a pattern, applies
 * the configured and default substitutions, and takes the best match's file path; both patterns
 * are freed by their unique_ptr on every return.
 */
#include "host/render/font_files.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace gh::render {
namespace {

struct PatternRelease {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternRelease>;

}  // namespace

std::string font_file(const std::string& family, int weight) {
  Pattern wanted(FcPatternCreate());
  if (!wanted) return {};
  FcPatternAddString(wanted.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // Converts the 100 to 1000 OpenType weight to fontconfig's own weight scale before matching.
  FcPatternAddInteger(wanted.get(), FC_WEIGHT, FcWeightFromOpenType(weight));
  FcConfigSubstitute(nullptr, wanted.get(), FcMatchPattern);
  FcDefaultSubstitute(wanted.get());
  FcResult result = FcResultNoMatch;
  Pattern found(FcFontMatch(nullptr, wanted.get(), &result));
  FcChar8* file = nullptr;
  if (!found || FcPatternGetString(found.get(), FC_FILE, 0, &file) != FcResultMatch || !file) return {};
  // The std::string copies the path before `found`, which owns it, is destroyed.
  return reinterpret_cast<const char*>(file);
}

}  // namespace gh::render
