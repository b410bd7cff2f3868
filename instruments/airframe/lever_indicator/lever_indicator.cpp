// Callbacks of the lever indicators; compiled into each lever module.
#include "instruments/airframe/lever_indicator/lever_indicator.h"

namespace lever {
namespace {
const SliderElement800* as_slider(ElementHeader* element) {
  return reinterpret_cast<const SliderElement800*>(element);
}
}  // namespace

double GAUGE_CALL x_cb(ElementHeader* element) { return as_slider(element)->x_var.value; }

double GAUGE_CALL y_cb(ElementHeader* element) { return as_slider(element)->y_var.value; }

void GAUGE_CALL gauge_cb(uint32_t, uint32_t, uint32_t) {}

}  // namespace lever
