#include "host/runtime/degrees.h"

#include <limits>

namespace gh {

namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double pi = 3.14159265358979311600e+00;
constexpr double radians_per_degree = pi / 180.0;
constexpr double degrees_per_radian = 180.0 / pi;

bool finite(double x) { return x - x == 0; }
double magnitude(double x) { return x < 0 ? -x : x; }
bool sign_bit(double x) { return x < 0 || (x == 0 && 1 / x < 0); }

// Minimax polynomials on [-pi/4, pi/4] (the classic ones of the freely
// distributable Sun math library); each is within an ulp there.
double sin_kernel(double x) {
  constexpr double s1 = -1.66666666666666324348e-01, s2 = 8.33333333332248946124e-03,
                   s3 = -1.98412698298579493134e-04, s4 = 2.75573137070700676789e-06,
                   s5 = -2.50507602534068634195e-08, s6 = 1.58969099521155010221e-10;
  double z = x * x, v = z * x;
  double r = s2 + z * (s3 + z * (s4 + z * (s5 + z * s6)));
  return x + v * (s1 + z * r);
}

double cos_kernel(double x) {
  constexpr double c1 = 4.16666666666666019037e-02, c2 = -1.38888888888741095749e-03,
                   c3 = 2.48015872894767294178e-05, c4 = -2.75573143513906633035e-07,
                   c5 = 2.08757232129817482790e-09, c6 = -1.13596475577881948265e-11;
  double z = x * x, w = z * z;
  double r = z * (c1 + z * (c2 + z * c3)) + w * w * (c4 + z * (c5 + z * c6));
  double hz = 0.5 * z;
  double one_less = 1.0 - hz;
  return one_less + (((1.0 - one_less) - hz) + z * r);
}

// atan(x) for x in [0, 1], in radians: near 0 the series polynomial, else
// reduced around atan(0.5) or atan(1) first.
double atan_kernel(double x) {
  constexpr double t[] = {3.33333333333329318027e-01,  -1.99999999998764832476e-01,
                          1.42857142725034663711e-01,  -1.11111104054623557880e-01,
                          9.09088713343650656196e-02,  -7.69187620504482999495e-02,
                          6.66107313738753120669e-02,  -5.83357013379057348645e-02,
                          4.97687799461593236017e-02,  -3.65315727442169155270e-02,
                          1.62858201153657823623e-02};
  constexpr double hi[] = {4.63647609000806093515e-01, 7.85398163397448278999e-01};
  constexpr double lo[] = {2.26987774529616870924e-17, 3.06161699786838301793e-17};
  int id = -1;
  if (x >= 0.4375) {
    if (x < 0.6875) {
      id = 0;
      x = (2.0 * x - 1.0) / (2.0 + x);
    } else {
      id = 1;
      x = (x - 1.0) / (x + 1.0);
    }
  }
  double z = x * x, w = z * z;
  double s1 = z * (t[0] + w * (t[2] + w * (t[4] + w * (t[6] + w * (t[8] + w * t[10])))));
  double s2 = w * (t[1] + w * (t[3] + w * (t[5] + w * (t[7] + w * t[9]))));
  if (id < 0) return x - x * (s1 + s2);
  return hi[id] - ((x * (s1 + s2) - lo[id]) - x);
}

}  // namespace

double exact_fmod(double x, double period) {
  if (!finite(x)) return nan_value;
  double a = magnitude(x);
  if (a < period) return x;
  // period * 2^k with period * 2^k <= a < period * 2^(k+1); each step takes
  // the largest such multiple off, which Sterbenz's lemma makes exact.
  double step = period;
  while (step <= a / 2) step *= 2;
  while (a >= period) {
    while (step > a) step /= 2;
    a -= step;
  }
  return x < 0 ? -a : a;
}

double signed_degrees(double degrees) {
  double r = exact_fmod(degrees, 360.0);
  if (r > 180.0) return r - 360.0;
  if (r <= -180.0) return r + 360.0;
  return r;
}

SinCos sin_cos_degrees(double degrees) {
  if (!finite(degrees)) return {nan_value, nan_value};
  double a = magnitude(exact_fmod(degrees, 360.0));  // [0, 360)
  // a = quarter turns * 90 + b with b in [-45, 45]; every subtraction below
  // is exact (Sterbenz), so multiples of 90 leave b = 0.
  int quarter = a <= 45 ? 0 : a <= 135 ? 1 : a <= 225 ? 2 : a <= 315 ? 3 : 4;
  double b = a - 90.0 * quarter;
  double t = b * radians_per_degree;
  double s = sin_kernel(t), c = cos_kernel(t);
  SinCos r;
  switch (quarter) {
    case 0: case 4: r = {s, c}; break;
    case 1: r = {c, -s}; break;
    case 2: r = {-s, -c}; break;
    default: r = {-c, s}; break;
  }
  if (degrees < 0) r.sin = -r.sin;
  // No negative zeros: cos 90 is 0, as the exact value is.
  r.sin += 0.0;
  r.cos += 0.0;
  return r;
}

double atan2_degrees(double y, double x) {
  if (y != y || x != x) return nan_value;
  const double ay = magnitude(y), ax = magnitude(x);
  double d;  // the direction of (|x|, |y|), in [0, 90]
  if (ay == 0) d = 0;
  else if (ax == 0) d = 90;
  else if (ay == ax) d = 45;  // also both infinite
  else if (!finite(ay)) d = 90;
  else if (!finite(ax)) d = 0;
  else if (ay < ax) d = atan_kernel(ay / ax) * degrees_per_radian;
  else d = 90.0 - atan_kernel(ax / ay) * degrees_per_radian;
  if (sign_bit(x)) d = 180.0 - d;
  return sign_bit(y) ? -d : d;
}

}  // namespace gh
