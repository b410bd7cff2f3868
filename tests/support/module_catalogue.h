// Every shipped module as the host first meets it: its file, the gauge its
// header names, the header and module versions, the gauge's width in
// millimetres and every bitmap it holds. One table for all tests; the
// identity suite checks each fact once for every module.
#pragma once
#include <cstdint>
#include <ostream>
#include <span>
#include <string_view>

namespace gauge_test {

struct BitmapFacts {
  uint32_t id;
  int width, height, bits_per_pixel;
};

struct ModuleFacts {
  std::string_view file;
  std::string_view gauge_name;
  uint32_t header_version;
  uint32_t module_version;
  uint32_t size_x_mm;
  std::span<const BitmapFacts> bitmaps;  // by increasing id
};

// Test parameters print as their file name.
inline void PrintTo(const ModuleFacts& m, std::ostream* os) { *os << m.file; }

// Module files by instrument, for tests of one gauge.
inline constexpr std::string_view clock_file = "Orvane.Clock.gau";
inline constexpr std::string_view airspeed_file = "orvane_airspeed.gau";
inline constexpr std::string_view hsi_file = "Orvane_hsi.gau";
inline constexpr std::string_view turn_coordinator_file = "Orvane.TurnCoord.gau";
inline constexpr std::string_view glideslope_file = "orvane_glideslope.gau";
inline constexpr std::string_view n1_file = "Orvane.N1Eng1.gau";
inline constexpr std::string_view n2_file = "Orvane.N2Eng2.gau";
inline constexpr std::string_view egt_file = "Orvane.EGT2.gau";
inline constexpr std::string_view pressure_ratio_file = "Orvane.PressRatio1.gau";
inline constexpr std::string_view fuel_flow_file = "Orvane.FuelFlow1.gau";
inline constexpr std::string_view left_tank_file = "Orvane.LeftTank.gau";
inline constexpr std::string_view total_fuel_file = "Orvane.TotalFuel.gau";
inline constexpr std::string_view flap_dial_file = "Orvane.FlapDial.gau";
inline constexpr std::string_view flaps_file = "orvane_flaps.gau";
inline constexpr std::string_view speedbrake_file = "orvane_speedbrake.gau";
inline constexpr std::string_view trim_file = "Orvane.Trim.gau";
inline constexpr std::string_view reverser_file = "orvane_reverser.gau";
inline constexpr std::string_view stall_file = "orvane_stall.gau";

// Every shipped module, in the order of the panel's subsystems.
std::span<const ModuleFacts> module_catalogue();

// The row of one file; fails the calling test when there is none.
const ModuleFacts& module_facts(std::string_view file);

}  // namespace gauge_test
