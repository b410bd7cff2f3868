// Showing and hiding an element at run time through its hidden draw flag.
//
// The host reads draw_flags when it plots, so an update routine may change
// them before or after element_list_update.
#pragma once
#include "framework/gauge_records.h"

inline void show_element(ElementHeader& element) {
  element.draw_flags &= ~layout::draw_flag::hidden;
}

inline void hide_element(ElementHeader& element) {
  element.draw_flags |= layout::draw_flag::hidden;
}

inline void set_element_hidden(ElementHeader& element, bool hidden) {
  if (hidden)
    hide_element(element);
  else
    show_element(element);
}
