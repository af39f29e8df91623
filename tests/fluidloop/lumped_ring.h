// An independent model of a sealed boiling ring (tests/fluidloop/
// boiling_rings.h) to check the two-phase transient against: the four fluid
// nodes as lumps of homogeneous equilibrium fluid, the wall as one capacity,
// integrated by the variable-step second-order backward differentiation
// formula with Newton iterations on the whole discrete system (a difference
// Jacobian). It shares the fluid properties with the code under test and
// nothing else.
//
// Each node has its own pressure; each link's flow follows its momentum
// balance, (L/A) dw/dt = P_from - P_to + head - w |w| / (2 GP rho A^2)
// - w^2 (1/A_to^2 - 1/A_from^2) / (2 rho), the inertia L/A that of the
// halves of its end nodes, the fitting loss at the upstream node and
// Bernoulli's change where the area changes at the link's mean density (no
// wall friction in these rings). The unknowns of a step are the
// wall's temperature, the nodes' enthalpies and pressures and the four
// flows; the equations are the wall's heat balance, each node's mass and
// energy balances in conservative form (mass rho V, energy rho V h - P V,
// the accumulator's volume growing as exp(compliance (P - P0)) and doing
// the work P dV) and the links' momentum balances, so the discrete model
// keeps mass and energy. An upstream enthalpy is blended over flows of a
// few 1e-6 kg/s (the ring's flows are some 1e-3) so that Newton passes a
// reversing flow. The volumes, areas, lengths (0.5 m) and fitting factors
// (0.01) are those ring_description writes.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "runtime/fluids/interface/properties.h"
#include "tests/fluidloop/boiling_rings.h"

namespace kalvir::test {

// Gaussian elimination with partial pivoting of a small dense system; false
// when it is singular.
template <std::size_t N>
bool solve_dense(std::array<std::array<double, N>, N> a, std::array<double, N>& b) {
  for (std::size_t c = 0; c < N; ++c) {
    std::size_t pivot = c;
    for (std::size_t r = c + 1; r < N; ++r)
      if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
    if (!(std::abs(a[pivot][c]) > 0.0)) return false;
    std::swap(a[c], a[pivot]);
    std::swap(b[c], b[pivot]);
    for (std::size_t r = c + 1; r < N; ++r) {
      const double f = a[r][c] / a[c][c];
      for (std::size_t k = c; k < N; ++k) a[r][k] -= f * a[c][k];
      b[r] -= f * b[c];
    }
  }
  for (std::size_t c = N; c-- > 0;) {
    double s = b[c];
    for (std::size_t k = c + 1; k < N; ++k) s -= a[c][k] * b[k];
    b[c] = s / a[c][c];
  }
  return true;
}

class LumpedRing {
 public:
  static constexpr std::size_t kNodes = 4, kUnknowns = 13;
  using Vector = std::array<double, kUnknowns>;  // Tw, h[4], P[4], w[4]
  static constexpr std::size_t kH = 1, kP = 5, kW = 9;

  // The ring of S; the model of S is loaded (for its fluid's slot).
  explicit LumpedRing(const RingSpec& s) : s_(s) {
    const std::int32_t n = fluid_index(10);
    slot_ = fluidloop::fluid_slot(n);
    node_ = fluidloop::internal_index(n);
    const double tsat = XTEMPS(s.pressure, slot_, node_);
    const double hl = XENTHS(s.pressure, tsat, 0.0, slot_, node_);
    x_[0] = s.sink + 10.0;
    // A hair below saturation (a hundredth of a kelvin or so), that Newton
    // does not start on the phase boundary's kink.
    for (std::size_t i = 0; i < kNodes; ++i) {
      x_[kH + i] = hl - 20.0;
      x_[kP + i] = s.pressure;
      x_[kW + i] = 0.0;
    }
    store(x_, now_);
    before_ = now_;
    start_energy_ = now_.total();
  }

  // Integrates to time END in steps of at most DTMAX; false when Newton
  // fails at the smallest step.
  bool run_to(double end, double dtmax) {
    while (time_ < end - 1e-12) {
      double dt = std::min({dt_, dtmax, end - time_});
      Vector x = x_;
      while (!step(x, dt)) {
        dt *= 0.5;
        x = x_;
        if (dt < 1e-7) return false;
      }
      x_ = x;
      before_ = now_;
      store(x_, now_);
      last_dt_ = dt;
      time_ += dt;
      dt_ = std::min(dtmax, 1.5 * dt);
      ++steps_;
    }
    return true;
  }

  // Heat per second from the condensers to the sink.
  double condenser_heat() const { return s_.condenser * (node(1).t - s_.sink) + s_.condenser * (node(2).t - s_.sink); }
  double quality(std::size_t i) const { return node(i).x; }
  double pressure(std::size_t i) const { return x_[kP + i]; }
  double flow(std::size_t l) const { return x_[kW + l]; }
  std::size_t steps() const { return steps_; }
  // Heat in less heat out less the change of stored energy, relative to the
  // heat in (an accuracy measure: the sums are by the rectangle rule).
  double balance() const { return (heat_in_ - heat_out_ - (now_.total() - start_energy_)) / heat_in_; }

 private:
  struct Props {
    double t = 0.0, x = 0.0, rho = 0.0;
  };
  // What the step's history is made of: each node's mass and energy
  // (rho V h - P V), the accumulator's volume, the flows and the wall's heat.
  struct Stored {
    std::array<double, kNodes> mass{}, energy{}, flow{};
    double volume = 0.0, wall = 0.0;
    double total() const { return energy[0] + energy[1] + energy[2] + energy[3] + wall; }
  };

  Props props(double h, double p) const {
    Props r;
    r.x = XGXPH(p, h, slot_, node_);
    r.t = (r.x <= 0.0 || r.x >= 1.0) ? XTEMP(p, h, r.x, slot_, node_) : XTEMPS(p, slot_, node_);
    r.rho = XRHO(p, r.t, r.x, slot_, node_);
    return r;
  }
  Props node(std::size_t i) const { return props(x_[kH + i], x_[kP + i]); }
  double volume(std::size_t i, double p) const {
    return i == 3 ? 5e-4 * std::exp(s_.compliance * (p - s_.pressure)) : 5e-5;
  }
  static double area(std::size_t i) { return i == 3 ? 1e-3 : 1e-4; }
  static std::size_t to(std::size_t l) { return (l + 1) % kNodes; }

  void store(const Vector& x, Stored& st) const {
    for (std::size_t i = 0; i < kNodes; ++i) {
      const double p = x[kP + i];
      const Props q = props(x[kH + i], p);
      const double v = volume(i, p);
      st.mass[i] = q.rho * v;
      st.energy[i] = q.rho * v * x[kH + i] - p * v;
      st.flow[i] = x[kW + i];
    }
    st.volume = volume(3, x[kP + 3]);
    st.wall = s_.wall * x[0];
  }

  // The residuals of the step of DT from the current state to X, given the
  // properties of X's nodes.
  Vector residual(const Vector& x, const std::array<Props, kNodes>& q, double dt) const {
    // Variable-step BDF2 (backward Euler for the first step):
    // y' = (a y1 - b y0 + c ym) / dt.
    double a = 1.0, b = 1.0, c = 0.0;
    if (steps_ > 0) {
      const double w = dt / last_dt_;
      a = (1.0 + 2.0 * w) / (1.0 + w);
      b = 1.0 + w;
      c = w * w / (1.0 + w);
    }
    const auto rate = [&](double y1, double y0, double ym) { return (a * y1 - b * y0 + c * ym) / dt; };
    const double tw = x[0];
    std::array<double, kNodes> h{}, p{}, w{}, hl{}, up{};
    for (std::size_t i = 0; i < kNodes; ++i) h[i] = x[kH + i], p[i] = x[kP + i], w[i] = x[kW + i];
    // Enthalpy each link carries, blended near zero flow.
    for (std::size_t l = 0; l < kNodes; ++l) {
      up[l] = 0.5 * (1.0 + std::tanh(w[l] / 2e-6));
      hl[l] = up[l] * h[l] + (1.0 - up[l]) * h[to(l)];
    }
    Vector r{};
    const double qe = s_.evaporator * (tw - q[0].t);
    r[0] = (rate(s_.wall * tw, now_.wall, before_.wall) - (load(dt) - qe)) / s_.load;
    const double dvdt = rate(volume(3, p[3]), now_.volume, before_.volume);
    for (std::size_t i = 0; i < kNodes; ++i) {
      const std::size_t in = (i + kNodes - 1) % kNodes, out = i;
      const double v = volume(i, p[i]);
      const double m = q[i].rho * v, e = m * h[i] - p[i] * v;
      double heat = i == 0 ? qe : 0.0;
      if (i == 1 || i == 2) heat -= s_.condenser * (q[i].t - s_.sink);
      const double work = i == 3 ? p[i] * dvdt : 0.0;
      r[kH + i] = (rate(e, now_.energy[i], before_.energy[i]) - (w[in] * hl[in] - w[out] * hl[out] + heat - work)) /
                  s_.load;
      r[kP + i] = (rate(m, now_.mass[i], before_.mass[i]) - (w[in] - w[out])) / 1e-4;
    }
    for (std::size_t l = 0; l < kNodes; ++l) {
      const std::size_t j = to(l);
      const double inertia = 0.5 * (0.5 / area(l) + 0.5 / area(j));
      const double rho = up[l] * q[l].rho + (1.0 - up[l]) * q[j].rho;
      const double au = w[l] >= 0.0 ? area(l) : area(j);
      const double loss = w[l] * std::abs(w[l]) / (2.0 * 0.01 * rho * au * au);
      const double head = l == 3 ? s_.head : 0.0;
      // Bernoulli's pressure change where the area changes, at the link's
      // mean density.
      const double bernoulli = 0.5 * w[l] * w[l] / (0.5 * (q[l].rho + q[j].rho)) *
                               (1.0 / (area(j) * area(j)) - 1.0 / (area(l) * area(l)));
      r[kW + l] = (inertia * rate(w[l], now_.flow[l], before_.flow[l]) - (p[l] - p[j] + head - loss - bernoulli)) /
                  s_.head;
    }
    return r;
  }

  // The walls' load over the step of DT from the current time, taken at its
  // middle as the ring's model program sets it.
  double load(double dt) const { return s_.load_at(time_ + 0.5 * dt); }

  bool step(Vector& x, double dt) {
    static constexpr std::array<double, kUnknowns> kDelta{1e-5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5,
                                                          1e-8, 1e-8, 1e-8, 1e-8};
    // Converged when the update is below these; no update moves an
    // enthalpy by more than 2 kJ/kg or a pressure by more than 20 kPa.
    static constexpr std::array<double, kUnknowns> kTolerance{1e-5, 1e-2, 1e-2, 1e-2, 1e-2, 0.1, 0.1, 0.1, 0.1,
                                                              1e-9, 1e-9, 1e-9, 1e-9};
    std::array<Props, kNodes> q{};
    const auto all_props = [&](const Vector& y) {
      for (std::size_t i = 0; i < kNodes; ++i) q[i] = props(y[kH + i], y[kP + i]);
    };
    const auto norm = [](const Vector& v) {
      double n = 0.0;
      for (double e : v) n += e * e;
      return n;
    };
    // The enthalpies' differences are taken on the side the iteration moves
    // to, so that a node at a phase boundary sees the slope of the phase it
    // enters.
    std::array<double, kUnknowns> side{};
    side.fill(1.0);
    for (std::size_t i = 0; i < kNodes; ++i) side[kH + i] = -1.0;
    for (int it = 0; it < 40; ++it) {
      all_props(x);
      const Vector r = residual(x, q, dt);
      std::array<Vector, kUnknowns> jac{};
      for (std::size_t k = 0; k < kUnknowns; ++k) {
        Vector y = x;
        y[k] += side[k] * kDelta[k];
        std::array<Props, kNodes> qk = q;
        if (k >= kH && k < kW) {
          const std::size_t i = (k - kH) % kNodes;
          qk[i] = props(y[kH + i], y[kP + i]);
        }
        const Vector rk = residual(y, qk, dt);
        for (std::size_t e = 0; e < kUnknowns; ++e) jac[e][k] = (rk[e] - r[e]) / (side[k] * kDelta[k]);
      }
      Vector d = r;
      if (!solve_dense(jac, d)) return false;
      double worst = 0.0, limit = 1.0;
      for (std::size_t k = 0; k < kUnknowns; ++k) {
        if (!std::isfinite(d[k])) return false;
        worst = std::max(worst, std::abs(d[k]) / kTolerance[k]);
        if (k >= kH && k < kP) limit = std::max(limit, std::abs(d[k]) / 2000.0);
        if (k >= kP && k < kW) limit = std::max(limit, std::abs(d[k]) / 2e4);
      }
      // Past the first iterations, backtracking: the update is halved until
      // the residuals shrink (a reversing flow's kinks can make Newton
      // cycle; early on a node crossing its phase boundary needs the full
      // step).
      const double before = norm(r);
      Vector trial = x;
      for (int cut = 0; cut < 12; ++cut, limit *= 2.0) {
        for (std::size_t k = 0; k < kUnknowns; ++k) trial[k] = x[k] - d[k] / limit;
        if (it < 8 || worst < 1.0) break;
        all_props(trial);
        if (norm(residual(trial, q, dt)) < before) break;
      }
      for (std::size_t i = 0; i < kNodes; ++i)
        if (d[kH + i] != 0.0) side[kH + i] = d[kH + i] > 0.0 ? -1.0 : 1.0;
      x = trial;
      for (std::size_t i = 0; i < kNodes; ++i)
        if (!(x[kP + i] > 0.0)) return false;
      if (worst < 1.0) {
        all_props(x);
        heat_in_ += load(dt) * dt;
        heat_out_ += dt * (s_.condenser * (q[1].t - s_.sink) + s_.condenser * (q[2].t - s_.sink));
        return true;
      }
    }
    return false;
  }

  RingSpec s_;
  std::int32_t slot_ = 0, node_ = 0;
  Vector x_{};
  Stored now_, before_;
  double time_ = 0.0, dt_ = 1e-3, last_dt_ = 1.0, heat_in_ = 0.0, heat_out_ = 0.0, start_energy_ = 0.0;
  std::size_t steps_ = 0;
};

}  // namespace kalvir::test
