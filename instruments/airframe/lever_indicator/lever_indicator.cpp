// Callbacks of the lever indicators; compiled into each lever module.
#include "lever_indicator.h"

static const SliderElement800* as_slider(ElementHeader* element) {
  return reinterpret_cast<const SliderElement800*>(element);
}

double GAUGE_CALL lever_x_cb(ElementHeader* element) {
  return as_slider(element)->x_var.value;
}

double GAUGE_CALL lever_y_cb(ElementHeader* element) {
  return as_slider(element)->y_var.value;
}

void GAUGE_CALL lever_gauge_cb(uint32_t, uint32_t, uint32_t) {}
