// The fluid guide's loss laws (docs/fluid_loops.md, "The wall-friction
// law"), written here from the guide's text for tests that solve a loop's
// steady state without the hydraulics under test.
#pragma once

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace kalvir::test {

// The Fanning friction factor of wall roughness E and hydraulic diameter D
// at Reynolds number RE, written here from the law: laminar 16/Re below
// 2000; from 4000 the rough turbulent law 1/(16 (c + log10(Re/(5.02 b)))^2),
// b = E Re/(18.57 D) + log10(Re/5.02), c stepping with b; between them a
// straight line from 0.008 at 2000 to the turbulent value at 4000. No
// roughness, no friction.
inline double fanning_friction(double re, double e, double d) {
  if (e == 0.0) return 0.0;
  if (re < 2000.0) return 16.0 / re;
  const double rt = std::max(re, 4000.0);
  const double b = e * rt / (18.57 * d) + std::log10(rt / 5.02);
  const double c = b <= 2 ? 0.057 : b <= 10 ? 0.044 : b <= 20 ? 0.029 : b <= 40 ? 0.018 : b <= 100 ? 0.0087
                   : b <= 1000 ? 0.0013 : 8e-5;
  const double s = c + std::log10(rt / (5.02 * b));
  const double turbulent = 1.0 / (16.0 * s * s);
  return re >= 4000.0 ? turbulent : 0.008 + (re / 2000.0 - 1.0) * (turbulent - 0.008);
}

// One end of a link as the guide's laws see it: the fluid node's hydraulic
// diameter, length and wall roughness (its flow area the circle of its
// diameter, as FINITS makes it) and its fluid's density and viscosity.
struct LinkEnd {
  double fd, fl, ff, rho, mu;
};

// The pressure drop of a link with fitting factor K carrying M > 0 from end A
// to end B: half the wall friction of each end, the fitting loss at the
// upstream end, and the change of kinetic pressure and momentum flux between
// the ends.
inline double link_drop(const LinkEnd& a, const LinkEnd& b, double k, double m) {
  const auto area = [](const LinkEnd& e) { return 0.25 * 3.1415927 * e.fd * e.fd; };
  double loss = 0.0;
  for (const LinkEnd* e : {&a, &b}) {
    const double re = m / area(*e) * e->fd / e->mu;
    loss += fanning_friction(re, e->ff, e->fd) * e->fl / (e->rho * e->fd * area(*e) * area(*e));
  }
  const double aa = area(a), ab = area(b);
  loss += 1.0 / (2.0 * k * a.rho * aa * aa);
  const double flux =
      (1.0 / (ab * ab) - 1.0 / (aa * aa)) / (2.0 * a.rho) + 1.0 / (a.rho * aa * aa) - 1.0 / (b.rho * ab * ab);
  return (loss - flux) * m * m;
}

// The root of F, which falls from positive to negative over [LO, HI], by
// bisection.
template <class F>
double falling_root(F f, double lo, double hi) {
  for (int k = 0; k < 100; ++k) {
    const double mid = 0.5 * (lo + hi);
    (f(mid) > 0.0 ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

}  // namespace kalvir::test
