// Sums in twice the working precision: each addition and product of doubles
// kept exact as an unevaluated pair hi + lo (Knuth's sum, Dekker's split;
// the build's -ffp-contract=off keeps the compiler from fusing their
// operations). A sum of terms in any order then rounds to the same double,
// unless its exact value lies within the pair's own rounding (some 1e-16
// of a last digit) of the halfway point between two doubles: the order of
// the fluid nodes in the solver's numbering changes no digit of a loop's
// sums or of a residual.
#pragma once

namespace kalvir::fluidloop {

class TwiceSum {
 public:
  TwiceSum() = default;
  explicit TwiceSum(double start) : hi_(start) {}

  void add(double x) {
    const double s = hi_ + x;
    const double z = s - hi_;
    lo_ += (hi_ - (s - z)) + (x - z);
    hi_ = s;
  }
  // Less the product A B, exact before it joins the sum.
  void subtract_product(double a, double b) {
    const double p = a * b;
    double ah = 0.0, al = 0.0, bh = 0.0, bl = 0.0;
    split(a, ah, al);
    split(b, bh, bl);
    const double e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;  // a b = p + e
    add(-p);
    lo_ -= e;
  }
  double value() const { return hi_ + lo_; }

 private:
  static void split(double a, double& high, double& low) {
    const double c = 134217729.0 * a;  // 2^27 + 1
    high = c - (c - a);
    low = a - high;
  }
  double hi_ = 0.0, lo_ = 0.0;
};

}  // namespace kalvir::fluidloop
