/*
 * Surface tensions, N/m, of the built-in liquids at model temperature T with offset TOFF, each
 * from the power law s (1 - Ta/Tc)^n, with a linear correction factor for water.
 */
#include "runtime/fluids/library/surface_tension.h"

#include <cmath>

namespace {

struct PowerLaw {
  double tc;  // K
  double s;   // N/m
  double n;
};

// The fields are tc, s and n in that order; every refrigerant here has n = 1.22.
constexpr PowerLaw kWaterTension{647.15, 0.2358, 1.256};
constexpr PowerLaw kR11Tension{471.15, 0.070873, 1.22};
constexpr PowerLaw kR12Tension{385.17, 0.086215, 1.22};
constexpr PowerLaw kR21Tension{451.61, 0.07802, 1.22};
constexpr PowerLaw kR22Tension{369.17, 0.090731, 1.22};
constexpr PowerLaw kR114Tension{418.86, 0.068758, 1.22};
constexpr PowerLaw kR502Tension{355.31, 0.072616, 1.22};
constexpr PowerLaw kAmmoniaTension{405.4, 0.09593, 1.1624};

// 1 - Ta/Tc. The power law vanishes at the critical point and has no real
// value beyond it, where the liquid no longer exists: the tension is 0 there.
double distance(const PowerLaw& law, double T, double TOFF) {
  const double tau = 1.0 - (T + TOFF) / law.tc;
  // A NaN temperature also fails this test, so it yields a tension of 0.
  return tau > 0.0 ? tau : 0.0;
}

double sigma(const PowerLaw& law, double T, double TOFF) {
  return law.s * std::pow(distance(law, T, TOFF), law.n);
}

}  // namespace

double PSIG01(double T, double TOFF) {
  const double tau = distance(kWaterTension, T, TOFF);
  // At 373.15 K: tau = 0.4234 and tau^1.256 = 0.3398; multiplying by 0.2358 and by 1 - 0.625 tau =
  // 0.7354 gives about 0.0589 N/m.
  return kWaterTension.s * std::pow(tau, kWaterTension.n) * (1.0 - 0.625 * tau);
}
double PSIG03(double T, double TOFF) { return sigma(kR11Tension, T, TOFF); }
double PSIG05(double T, double TOFF) { return sigma(kR12Tension, T, TOFF); }
double PSIG07(double T, double TOFF) { return sigma(kR21Tension, T, TOFF); }
double PSIG09(double T, double TOFF) { return sigma(kR22Tension, T, TOFF); }
double PSIG11(double T, double TOFF) { return sigma(kR114Tension, T, TOFF); }
double PSIG13(double T, double TOFF) { return sigma(kR502Tension, T, TOFF); }
double PSIG15(double T, double TOFF) { return sigma(kAmmoniaTension, T, TOFF); }
