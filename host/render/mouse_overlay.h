// Outlines a gauge's mouse areas over its picture, for panel authors:
// parents dashed grey with their help id, click areas solid (cyan for key
// events, magenta for module functions) labelled with the event number or
// "fn", the cursor and any help id, one item a line. Labels keep a fixed
// pixel size whatever the output scale, and are placed so that none covers
// another and each lies inside the picture: by their area's corner where
// there is room, else the nearest free place beside it, with a thin line
// to the area.
#pragma once
#include <cairo.h>

#include <string>
#include <vector>

#include "host/runtime/gauge_instance.h"

namespace gh::render {

// Outlines and labels of one gauge's areas, in the coordinates cr's
// current matrix maps to the picture.
void draw_mouse_overlay(cairo_t* cr, const std::vector<MouseArea>& areas);

// The label drawn in an area, one item a line: "ev 0x100FE", "cursor 2",
// "help 0xA107".
std::string mouse_area_label(const MouseArea& area);

// For pictures of several gauges (a panel): outlines drawn gauge by gauge,
// labels collected and then laid out together over the whole picture.
void draw_mouse_outlines(cairo_t* cr, const std::vector<MouseArea>& areas);

class OverlayLabels {
 public:
  struct Box {
    double x = 0, y = 0, width = 0, height = 0;  // picture pixels
  };
  // Adds the labels of `areas`, whose coordinates cr's matrix maps.
  void add(cairo_t* cr, const std::vector<MouseArea>& areas);
  // Lays the labels out inside a picture of that size and draws them with
  // cr's matrix set aside; returns where each went.
  std::vector<Box> draw(cairo_t* cr, int picture_width, int picture_height) const;

 private:
  struct Label {
    std::string text;
    Box area;  // the area in picture pixels
    bool parent = false;
  };
  std::vector<Label> labels_;
};

}  // namespace gh::render
