/*
 * Holds the expected facts about every module the build ships: file name, the gauge name in its
 * header, header and module versions, width in millimetres, and each bitmap's id, size and bit
 * depth. Tests take the whole table or look up one row by file name. Rows view their bitmap arrays
 * through spans, so those arrays live at namespace scope for the program's life. Several dial
 * modules reuse the same two canvas and face entries.
 */
#include "tests/support/module_catalogue.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace gauge_test {
namespace {

// Round dials: an all-black canvas and the face, 302 pixels square.
constexpr BitmapFacts dial_canvas{0x1000, 302, 302, 8}, dial_face{0x2000, 302, 302, 8};

// Every bitmap list here keeps its ids in increasing order, the order the bitmaps field of
// ModuleFacts promises.
constexpr BitmapFacts clock_bitmaps[] = {
    {0x1000, 306, 302, 8}, {0x2000, 306, 302, 8}, {0x3000, 155, 15, 8},
    {0x4000, 116, 23, 8},  {0x5000, 88, 23, 8}};
constexpr BitmapFacts airspeed_bitmaps[] = {
    {0x1000, 272, 271, 8}, {0x1010, 153, 23, 8}, {0x1011, 120, 9, 8},
    {0x1012, 121, 17, 8},  {0x1020, 25, 320, 8}, {0x1023, 25, 28, 8},
    {0x1030, 25, 338, 8},  {0x1033, 24, 46, 8}};
constexpr BitmapFacts hsi_bitmaps[] = {
    {0x1000, 354, 351, 8}, {0x2000, 23, 23, 8},   {0x2100, 217, 177, 8},
    {0x2200, 256, 256, 8}, {0x2203, 256, 256, 8}, {0x2300, 256, 256, 8},
    {0x2303, 257, 256, 8}, {0x2400, 40, 42, 8},   {0x2500, 15, 19, 8},
    {0x2600, 22, 98, 8},   {0x2700, 15, 24, 8}};
// The shared dial entries come first and the module's own bitmaps follow at higher ids.
constexpr BitmapFacts turn_coordinator_bitmaps[] = {
    dial_canvas, dial_face, {0x3000, 134, 35, 8}, {0x4000, 30, 38, 8}, {0x5000, 25, 33, 8}};
constexpr BitmapFacts glideslope_bitmaps[] = {{0x1000, 11, 49, 8}, {0x1100, 5, 5, 8}};
constexpr BitmapFacts n1_bitmaps[] = {dial_canvas, dial_face, {0x3000, 94, 15, 8},
                                      {0x4000, 32, 11, 8}};
constexpr BitmapFacts n2_bitmaps[] = {dial_canvas, dial_face, {0x3000, 32, 11, 8},
                                      {0x4000, 125, 47, 8}};
constexpr BitmapFacts egt_bitmaps[] = {dial_canvas, dial_face, {0x3000, 125, 26, 8}};
// This list starts at the face. Unlike the other dials it has no canvas entry.
constexpr BitmapFacts pressure_ratio_bitmaps[] = {dial_face, {0x3000, 112, 17, 8}};
constexpr BitmapFacts fuel_flow_bitmaps[] = {dial_canvas, dial_face, {0x3000, 28, 25, 8}};
constexpr BitmapFacts left_tank_bitmaps[] = {dial_canvas, dial_face, {0x3000, 113, 23, 8}};
// Only the shared canvas and face.
constexpr BitmapFacts total_fuel_bitmaps[] = {dial_canvas, dial_face};
constexpr BitmapFacts flap_dial_bitmaps[] = {dial_canvas, dial_face, {0x3000, 112, 25, 8}};
// The second bitmap here has 24 bits per pixel, unlike the 8 in most lists.
constexpr BitmapFacts flaps_bitmaps[] = {{0x100, 101, 220, 8}, {0x1100, 90, 106, 24}};
constexpr BitmapFacts speedbrake_bitmaps[] = {{0x100, 53, 100, 24}, {0x1100, 51, 53, 8}};
// These ids are written in decimal, unlike the hex ids elsewhere.
constexpr BitmapFacts trim_bitmaps[] = {{100, 62, 317, 8}, {103, 62, 167, 8}};
constexpr BitmapFacts reverser_bitmaps[] = {
    {0x1000, 110, 49, 8}, {0x2000, 110, 49, 8}, {0x2003, 110, 49, 8}};
constexpr BitmapFacts stall_bitmaps[] = {
    {0x1000, 58, 45, 8}, {0x2000, 58, 45, 8}, {0x2003, 58, 45, 8}};

// Named so that the two rows with a non-zero module version stand out. Every other row gives 0.
constexpr uint32_t version_800_module = 0x800;

// Fields in order: file, gauge name, header version, module version, width in mm, bitmaps. Row
// order is the order module_catalogue hands out.
constexpr ModuleFacts catalogue[] = {
    {clock_file, "Orvane.Clock", 610, 0, 302, clock_bitmaps},
    {airspeed_file, "Orvane Airspeed Indicator", 610, 0, 57, airspeed_bitmaps},
    {hsi_file, "TK_ORVANE_HSI", 610, 0, 89, hsi_bitmaps},
    {turn_coordinator_file, "Orvane.TurnCoord", 610, 0, 83, turn_coordinator_bitmaps},
    {glideslope_file, "orvane_glideslope", 610, 0, 11, glideslope_bitmaps},
    {n1_file, "Orvane.N1Eng1", 610, 0, 83, n1_bitmaps},
    {n2_file, "Orvane.N2Eng2", 610, 0, 302, n2_bitmaps},
    {egt_file, "Orvane.EGT2", 610, 0, 57, egt_bitmaps},
    {pressure_ratio_file, "Orvane.PressRatio1", 610, 0, 57, pressure_ratio_bitmaps},
    {fuel_flow_file, "Orvane.FuelFlow1", 610, 0, 302, fuel_flow_bitmaps},
    {left_tank_file, "Orvane.LeftTank", 610, 0, 57, left_tank_bitmaps},
    {total_fuel_file, "Orvane.TotalFuel", 610, 0, 302, total_fuel_bitmaps},
    {flap_dial_file, "Orvane.FlapDial", 610, 0, 57, flap_dial_bitmaps},
    {flaps_file, "orvane_flaps", 800, version_800_module, 100, flaps_bitmaps},
    {speedbrake_file, "orvane_speedbrake", 800, version_800_module, 100, speedbrake_bitmaps},
    {trim_file, "Orvane.Trim.gau", 610, 0, 100, trim_bitmaps},
    {reverser_file, "orvane_reverser", 610, 0, 100, reverser_bitmaps},
    {stall_file, "orvane_stall", 610, 0, 100, stall_bitmaps},
};

}  // namespace

// The span views the static array, so it stays valid for the whole run.
std::span<const ModuleFacts> module_catalogue() { return catalogue; }

// A linear, exact, case-sensitive match on the file name. On a miss it records a failure in the
// current test and then throws, since there is no row to return a reference to.
const ModuleFacts& module_facts(std::string_view file) {
  for (const ModuleFacts& m : catalogue)
    if (m.file == file) return m;
  ADD_FAILURE() << "no module " << file << " in the catalogue";
  throw std::out_of_range("no module " + std::string(file) + " in the catalogue");
}

}  // namespace gauge_test
