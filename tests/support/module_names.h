// File names of the built modules the tests run, by subsystem.
#pragma once
#include <string_view>

namespace gauge_test {

// Flight instruments.
inline constexpr std::string_view airspeed_file = "orvane_airspeed.gau";
inline constexpr std::string_view hsi_file = "Orvane_hsi.gau";
inline constexpr std::string_view turn_coordinator_file = "Orvane.TurnCoord.gau";
inline constexpr std::string_view glideslope_file = "orvane_glideslope.gau";

// Engine and fuel dials.
inline constexpr std::string_view n1_file = "Orvane.N1Eng1.gau";
inline constexpr std::string_view n2_file = "Orvane.N2Eng2.gau";
inline constexpr std::string_view egt_file = "Orvane.EGT2.gau";
inline constexpr std::string_view pressure_ratio_file = "Orvane.PressRatio1.gau";
inline constexpr std::string_view fuel_flow_file = "Orvane.FuelFlow1.gau";
inline constexpr std::string_view left_tank_file = "Orvane.LeftTank.gau";
inline constexpr std::string_view total_fuel_file = "Orvane.TotalFuel.gau";

}  // namespace gauge_test
