// An independent model of a boiling ring (tests/fluidloop/boiling_rings.h)
// to check the two-phase transient against: the ring's fluid nodes as lumps
// of homogeneous equilibrium fluid, each wall as one capacity, integrated by
// the variable-step second-order backward differentiation formula with
// Newton iterations on the whole discrete system (a difference Jacobian).
// It shares the fluid properties with the code under test and nothing else.
//
// Each node has its own pressure; each link's flow follows its momentum
// balance, (L/A) dw/dt = P_from - P_to + head - w |w| / (2 GP rho A^2)
// - w^2 (1/A_to^2 - 1/A_from^2) / (2 rho), the inertia L/A that of the
// halves of its end nodes (none when the model is asked for links without
// inertia: the flow then follows the pressures at once), the fitting loss
// at the upstream node (its fitting factor that of the node the link
// leaves in the ring) and Bernoulli's change where the area changes at the
// link's mean density (no wall friction in these rings). The unknowns of a
// step are the walls' temperatures, the nodes' enthalpies and pressures and
// the links' flows; the equations are each wall's heat balance, each node's
// mass and energy balances in conservative form (mass rho V, energy
// rho V h - P V, the accumulator's volume growing as
// exp(compliance (P - P0)) and doing the work P dV) and the links' momentum
// balances, so the discrete model keeps mass and energy. A reservoir (a
// node held at the ring's start pressure on a link from the accumulator)
// gives or takes mass at its own enthalpy, which the fluid it takes in
// mixes into (its mass its density times its volume). An upstream enthalpy
// is blended over flows of a few 1e-6 kg/s (the ring's flows are some
// 1e-3) so that Newton passes a reversing flow. The volumes, areas and
// lengths, walls, conductances and fitting factors are those
// ring_description writes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "runtime/fluids/interface/properties.h"
#include "tests/fluidloop/boiling_rings.h"

namespace kalvir::test {

// Gaussian elimination with partial pivoting of a small dense system (A by
// rows of N); false when it is singular. B takes the solution.
inline bool solve_dense(std::vector<double> a, std::vector<double>& b) {
  const std::size_t n = b.size();
  const auto at = [&](std::size_t r, std::size_t c) -> double& { return a[r * n + c]; };
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t pivot = c;
    for (std::size_t r = c + 1; r < n; ++r)
      if (std::abs(at(r, c)) > std::abs(at(pivot, c))) pivot = r;
    if (!(std::abs(at(pivot, c)) > 0.0)) return false;
    if (pivot != c) {
      for (std::size_t k = 0; k < n; ++k) std::swap(at(c, k), at(pivot, k));
      std::swap(b[c], b[pivot]);
    }
    for (std::size_t r = c + 1; r < n; ++r) {
      const double f = at(r, c) / at(c, c);
      if (f == 0.0) continue;
      for (std::size_t k = c; k < n; ++k) at(r, k) -= f * at(c, k);
      b[r] -= f * b[c];
    }
  }
  for (std::size_t c = n; c-- > 0;) {
    double s = b[c];
    for (std::size_t k = c + 1; k < n; ++k) s -= at(c, k) * b[k];
    b[c] = s / at(c, c);
  }
  return true;
}

class LumpedRing {
 public:
  // The ring of S, its links with their inertia or without; the model of S
  // is loaded (for its fluid's slot). A sealed ring or one reservoir.
  explicit LumpedRing(const RingSpec& s, bool inertia = true) : s_(s), nodes_(ring_nodes(s)), inertia_(inertia) {
    const std::int32_t n = fluid_index(10);
    slot_ = fluidloop::fluid_slot(n);
    node_ = fluidloop::internal_index(n);
    for (std::size_t k = 0; k < nodes_.size(); ++k)
      if (nodes_[k].wall > 0.0) walls_.push_back(k);
    acc_ = accumulator_at(nodes_);
    nn_ = nodes_.size();
    reservoir_ = s.held > 0;
    kh_ = walls_.size();
    kp_ = kh_ + nn_;
    kw_ = kp_ + nn_;
    kr_ = kw_ + nn_;
    unknowns_ = kr_ + (reservoir_ ? 2 : 0);  // the reservoir's enthalpy and its link's flow
    const double tsat = XTEMPS(s.pressure, slot_, node_);
    const double hl = XENTHS(s.pressure, tsat, 0.0, slot_, node_);
    x_.assign(unknowns_, 0.0);
    for (std::size_t e = 0; e < walls_.size(); ++e) x_[e] = s.wall_start();
    // A hair below saturation (a hundredth of a kelvin or so), that Newton
    // does not start on the phase boundary's kink.
    for (std::size_t i = 0; i < nn_; ++i) {
      x_[kh_ + i] = hl - 20.0;
      x_[kp_ + i] = s.pressure;
      x_[kw_ + i] = kStartFlow;
    }
    if (reservoir_) {
      x_[kr_] = hl;
      x_[kr_ + 1] = kStartFlow;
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
      std::vector<double> x = x_;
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
  double condenser_heat() const {
    double q = 0.0;
    for (std::size_t i = 0; i < nn_; ++i) q += nodes_[i].to_sink * (node(i).t - s_.sink);
    return q;
  }
  double quality(std::size_t i) const { return node(i).x; }
  double pressure(std::size_t i) const { return x_[kp_ + i]; }
  double enthalpy(std::size_t i) const { return x_[kh_ + i]; }
  double flow(std::size_t l) const { return x_[kw_ + l]; }
  // The flow of the link that closes the ring (the pump's).
  double return_flow() const { return flow(nn_ - 1); }
  std::size_t steps() const { return steps_; }
  // The heat given off since the start.
  double heat_out() const { return heat_out_; }
  // Heat in, plus what the reservoir brought, less heat out less the change
  // of stored energy, relative to the heat in (an accuracy measure: the sums
  // are by the rectangle rule).
  double balance() const {
    return (heat_in_ + brought_ - heat_out_ - (now_.total() - start_energy_)) / heat_in_;
  }

 private:
  struct Props {
    double t = 0.0, x = 0.0, rho = 0.0;
  };
  // What the step's history is made of: each node's mass and energy
  // (rho V h - P V), the accumulator's volume, the flows, the walls' heat and
  // the reservoir's enthalpy.
  struct Stored {
    std::vector<double> mass, energy, flow, wall;
    double volume = 0.0, reservoir = 0.0;
    double total() const {
      double e = 0.0;
      for (double v : energy) e += v;
      for (double v : wall) e += v;
      return e;
    }
  };

  Props props(double h, double p) const {
    Props r;
    r.x = XGXPH(p, h, slot_, node_);
    r.t = (r.x <= 0.0 || r.x >= 1.0) ? XTEMP(p, h, r.x, slot_, node_) : XTEMPS(p, slot_, node_);
    r.rho = XRHO(p, r.t, r.x, slot_, node_);
    return r;
  }
  Props node(std::size_t i) const { return props(x_[kh_ + i], x_[kp_ + i]); }
  double volume(std::size_t i, double p) const {
    const double v = nodes_[i].volume;
    return i == acc_ ? v * std::exp(s_.compliance * (p - s_.pressure)) : v;
  }
  double area(std::size_t i) const { return nodes_[i].area; }
  double length(std::size_t i) const { return nodes_[i].volume / nodes_[i].area; }
  std::size_t to(std::size_t l) const { return (l + 1) % nn_; }
  // The links' flow at the start, as ring_description writes it.
  static constexpr double kStartFlow = 0.002;
  // The reservoir's node: flow area 1e-3 m2, 0.5 m long.
  static constexpr double kReservoirArea = 1.0e-3, kReservoirVolume = 5.0e-4;

  void store(const std::vector<double>& x, Stored& st) const {
    st.mass.assign(nn_, 0.0);
    st.energy.assign(nn_, 0.0);
    st.flow.assign(nn_ + 1, 0.0);
    st.wall.assign(walls_.size(), 0.0);
    for (std::size_t i = 0; i < nn_; ++i) {
      const double p = x[kp_ + i];
      const Props q = props(x[kh_ + i], p);
      const double v = volume(i, p);
      st.mass[i] = q.rho * v;
      st.energy[i] = q.rho * v * x[kh_ + i] - p * v;
      st.flow[i] = x[kw_ + i];
    }
    for (std::size_t e = 0; e < walls_.size(); ++e) st.wall[e] = nodes_[walls_[e]].wall * x[e];
    st.volume = volume(acc_, x[kp_ + acc_]);
    if (reservoir_) {
      st.reservoir = x[kr_];
      st.flow[nn_] = x[kr_ + 1];
    }
  }

  // The share of a link's flow W that its first end brings (1 forward, 0
  // back, blended near zero).
  static double upstream(double w) { return 0.5 * (1.0 + std::tanh(w / 2e-6)); }

  // The residuals of the step of DT from the current state to X, given the
  // properties of X's nodes.
  std::vector<double> residual(const std::vector<double>& x, const std::vector<Props>& q, double dt) const {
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
    std::vector<double> h(nn_), p(nn_), w(nn_), hl(nn_), up(nn_), heat(nn_, 0.0);
    for (std::size_t i = 0; i < nn_; ++i) h[i] = x[kh_ + i], p[i] = x[kp_ + i], w[i] = x[kw_ + i];
    // Enthalpy each link carries, blended near zero flow.
    for (std::size_t l = 0; l < nn_; ++l) {
      up[l] = upstream(w[l]);
      hl[l] = up[l] * h[l] + (1.0 - up[l]) * h[to(l)];
    }
    std::vector<double> r(unknowns_, 0.0);
    const double load = load_at(dt);
    for (std::size_t e = 0; e < walls_.size(); ++e) {
      const RingNode& n = nodes_[walls_[e]];
      const double qe = n.to_wall * (x[e] - q[walls_[e]].t);
      heat[walls_[e]] += qe;
      r[e] = (rate(n.wall * x[e], now_.wall[e], before_.wall[e]) - (n.share * load - qe)) / s_.load;
    }
    for (std::size_t i = 0; i < nn_; ++i) heat[i] -= nodes_[i].to_sink * (q[i].t - s_.sink);
    const double dvdt = rate(volume(acc_, p[acc_]), now_.volume, before_.volume);
    // The reservoir's link: its flow out of the accumulator and what it
    // carries.
    double wr = 0.0, hr_link = 0.0, ur = 0.0;
    if (reservoir_) {
      wr = x[kr_ + 1];
      ur = upstream(wr);
      hr_link = ur * h[acc_] + (1.0 - ur) * x[kr_];
    }
    for (std::size_t i = 0; i < nn_; ++i) {
      const std::size_t in = (i + nn_ - 1) % nn_, out = i;
      const double v = volume(i, p[i]);
      const double m = q[i].rho * v, e = m * h[i] - p[i] * v;
      const double work = i == acc_ ? p[i] * dvdt : 0.0;
      const double shed = i == acc_ ? wr : 0.0;
      r[kh_ + i] = (rate(e, now_.energy[i], before_.energy[i]) -
                    (w[in] * hl[in] - w[out] * hl[out] - shed * hr_link + heat[i] - work)) /
                   s_.load;
      r[kp_ + i] = (rate(m, now_.mass[i], before_.mass[i]) - (w[in] - w[out] - shed)) / 1e-4;
    }
    const auto momentum = [&](double wl, double wl0, double wlm, double pa, double pb, double aa, double ab,
                              double ra, double rb, double u, double head, double la, double lb, double gp) {
      const double inertia = inertia_ ? 0.5 * (la / aa + lb / ab) : 0.0;
      const double rho = u * ra + (1.0 - u) * rb;
      const double au = wl >= 0.0 ? aa : ab;
      // w |w| smoothed over flows of 1e-5 kg/s: without inertia a flow at
      // rest would have an infinite conductance.
      const double loss = wl * std::sqrt(wl * wl + 1e-10) / (2.0 * gp * rho * au * au);
      // Bernoulli's pressure change where the area changes, at the link's
      // mean density.
      const double bernoulli = 0.5 * wl * wl / (0.5 * (ra + rb)) * (1.0 / (ab * ab) - 1.0 / (aa * aa));
      return (inertia * rate(wl, wl0, wlm) - (pa - pb + head - loss - bernoulli)) / std::max(s_.head, 100.0);
    };
    for (std::size_t l = 0; l < nn_; ++l) {
      const std::size_t j = to(l);
      r[kw_ + l] = momentum(w[l], now_.flow[l], before_.flow[l], p[l], p[j], area(l), area(j), q[l].rho, q[j].rho,
                            up[l], l == nn_ - 1 ? s_.head : 0.0, length(l), length(j), nodes_[l].fitting);
    }
    if (reservoir_) {
      // The reservoir's enthalpy: its mass (at the held pressure) takes in
      // what flows in at the enthalpy it brings.
      const double hr = x[kr_];
      const Props qr = props(hr, s_.pressure);
      const double mr = qr.rho * kReservoirVolume;
      r[kr_] = (mr * rate(hr, now_.reservoir, before_.reservoir) - ur * wr * (h[acc_] - hr)) / s_.load;
      r[kr_ + 1] = momentum(wr, now_.flow[nn_], before_.flow[nn_], p[acc_], s_.pressure, area(acc_), kReservoirArea,
                            q[acc_].rho, qr.rho, ur, 0.0, length(acc_), kReservoirVolume / kReservoirArea, 0.01);
    }
    return r;
  }

  // The ring's load over the step of DT from the current time, taken at its
  // middle as the ring's model program sets it.
  double load_at(double dt) const { return s_.load_at(time_ + 0.5 * dt); }

  bool step(std::vector<double>& x, double dt) {
    // Difference increments and convergence tolerances by kind of unknown.
    // No update moves an enthalpy by more than 2 kJ/kg or a pressure by
    // more than 20 kPa.
    std::vector<double> delta(unknowns_), tolerance(unknowns_), side(unknowns_, 1.0);
    for (std::size_t k = 0; k < unknowns_; ++k) {
      const bool wall = k < kh_, enthalpy = (k >= kh_ && k < kp_) || (reservoir_ && k == kr_);
      const bool pressure = k >= kp_ && k < kw_;
      delta[k] = wall ? 1e-5 : enthalpy ? 0.5 : pressure ? 0.5 : 1e-8;
      tolerance[k] = wall ? 1e-5 : enthalpy ? 1e-2 : pressure ? 0.1 : 1e-9;
      // The enthalpies' differences are taken on the side the iteration
      // moves to, so that a node at a phase boundary sees the slope of the
      // phase it enters.
      if (k >= kh_ && k < kp_) side[k] = -1.0;
    }
    std::vector<Props> q(nn_);
    const auto all_props = [&](const std::vector<double>& y) {
      for (std::size_t i = 0; i < nn_; ++i) q[i] = props(y[kh_ + i], y[kp_ + i]);
    };
    const auto norm = [](const std::vector<double>& v) {
      double n = 0.0;
      for (double e : v) n += e * e;
      return n;
    };
    // The step's sums, once it has converged.
    const auto accept = [&] {
      all_props(x);
      heat_in_ += load_at(dt) * dt;
      double out = 0.0;
      for (std::size_t i = 0; i < nn_; ++i) out += nodes_[i].to_sink * (q[i].t - s_.sink);
      heat_out_ += dt * out;
      if (reservoir_) {
        const double wr = x[kr_ + 1], u = upstream(wr);
        brought_ -= dt * wr * (u * x[kh_ + acc_] + (1.0 - u) * x[kr_]);
      }
      return true;
    };
    std::vector<double> jac(unknowns_ * unknowns_);
    // Up to 80 iterations: a node that sits at its phase boundary can swing
    // Newton's update to and fro, and the backtracking then converges
    // linearly.
    for (int it = 0; it < 80; ++it) {
      all_props(x);
      const std::vector<double> r = residual(x, q, dt);
      for (std::size_t k = 0; k < unknowns_; ++k) {
        std::vector<double> y = x;
        y[k] += side[k] * delta[k];
        std::vector<Props> qk = q;
        if (k >= kh_ && k < kw_) {
          const std::size_t i = (k - kh_) % nn_;
          qk[i] = props(y[kh_ + i], y[kp_ + i]);
        }
        const std::vector<double> rk = residual(y, qk, dt);
        for (std::size_t e = 0; e < unknowns_; ++e) jac[e * unknowns_ + k] = (rk[e] - r[e]) / (side[k] * delta[k]);
      }
      std::vector<double> d = r;
      if (!solve_dense(jac, d)) return false;
      double worst = 0.0, limit = 1.0;
      for (std::size_t k = 0; k < unknowns_; ++k) {
        if (!std::isfinite(d[k])) return false;
        worst = std::max(worst, std::abs(d[k]) / tolerance[k]);
        if (k >= kh_ && k < kp_) limit = std::max(limit, std::abs(d[k]) / 2000.0);
        if (k >= kp_ && k < kw_) limit = std::max(limit, std::abs(d[k]) / 2e4);
      }
      // Past the first iterations, backtracking: the update is halved until
      // the residuals shrink (a reversing flow's kinks can make Newton
      // cycle; early on a node crossing its phase boundary needs the full
      // step).
      const double before = norm(r);
      std::vector<double> trial = x;
      for (int cut = 0; cut < 12; ++cut, limit *= 2.0) {
        for (std::size_t k = 0; k < unknowns_; ++k) trial[k] = x[k] - d[k] / limit;
        if (it < 8 || worst < 1.0) break;
        all_props(trial);
        if (norm(residual(trial, q, dt)) < before) break;
      }
      for (std::size_t i = 0; i < nn_; ++i)
        if (d[kh_ + i] != 0.0) side[kh_ + i] = d[kh_ + i] > 0.0 ? -1.0 : 1.0;
      x = trial;
      for (std::size_t i = 0; i < nn_; ++i)
        if (!(x[kp_ + i] > 0.0)) return false;
      if (worst < 1.0) return accept();
    }
    return false;
  }

  RingSpec s_;
  std::vector<RingNode> nodes_;
  bool inertia_ = true, reservoir_ = false;
  std::vector<std::size_t> walls_;
  std::size_t acc_ = 0, nn_ = 0, kh_ = 0, kp_ = 0, kw_ = 0, kr_ = 0, unknowns_ = 0;
  std::int32_t slot_ = 0, node_ = 0;
  std::vector<double> x_;
  Stored now_, before_;
  double time_ = 0.0, dt_ = 1e38, last_dt_ = 1.0, heat_in_ = 0.0, heat_out_ = 0.0, brought_ = 0.0,
         start_energy_ = 0.0;
  std::size_t steps_ = 0;
};

}  // namespace kalvir::test
