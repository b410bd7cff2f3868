// Angle arithmetic in degrees that gives the same bits from every compiler
// and C library the host is built with.
//
// The host writes some of these results into module memory (calibration
// directions) and draws with others, and the same runtime code runs in a
// 32-bit Windows test host whose C library computes sin, cos, atan2 and
// fmod with x87 instructions that round differently from glibc (at 90
// degrees the x87 reduction keeps about 13 significant bits). So none of
// them come from a C library: reductions here are exact, and the rest is
// plain double arithmetic, which rounds alike wherever doubles are SSE2.
#pragma once

namespace gh {

// x - n * period for the integer n that std::fmod takes (towards zero),
// exactly: the sign of x, |result| < period; NaN for infinite or NaN x.
// `period` must be a positive finite double.
double exact_fmod(double x, double period);

// The same direction as `degrees`, in (-180, 180]; NaN stays NaN.
double signed_degrees(double degrees);

struct SinCos {
  double sin = 0, cos = 1;
};

// sin and cos of an angle in degrees: exact at multiples of 90 (0, 1, -1),
// within an ulp or two of the true value elsewhere; NaN for infinite or NaN.
SinCos sin_cos_degrees(double degrees);

// The direction of (x, y) in degrees, in [-180, 180], with atan2's signs:
// exact where x or y is 0 and on the diagonals (+-45, +-135).
double atan2_degrees(double y, double x);

}  // namespace gh
