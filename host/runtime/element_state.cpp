/*
 * Gives the display name of an ElementKind, matching the names in the kind table's rows. A value
 * that no case names yields "unknown".
 */
#include "element_state.h"

namespace gh {

const char* element_kind_name(ElementKind kind) {
  switch (kind) {
    case ElementKind::static_image: return "static";
    case ElementKind::needle: return "needle";
    case ElementKind::string: return "string";
    case ElementKind::slider: return "slider";
    case ElementKind::icon: return "icon";
    case ElementKind::moving_image: return "moving image";
    case ElementKind::sprite: return "sprite";
  }
  return "unknown";
}

}  // namespace gh
