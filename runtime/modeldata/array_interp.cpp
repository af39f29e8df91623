#include "runtime/modeldata/array_interp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>
#include <string_view>

#include "runtime/control/counted_warnings.h"
#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/messages.h"
#include "runtime/modeldata/interp_kernels.h"
#include "runtime/modeldata/model_tree.h"
#include "runtime/platform/fixed_string.h"
#include "runtime/platform/format.h"
#include "runtime/platform/magnitudes.h"

namespace {

using kalvir::detail::undefined_abscissa;

namespace form = kalvir::array_form;

constexpr std::size_t kMaxDims = 7;

// Values start .. start + count - 1 of a store that APARS has checked.
template <class Store>
auto store_span(const Store& store, std::int32_t start, std::int32_t count) {
  using T = std::remove_cvref_t<decltype(*store.data())>;
  if (count < 1) return std::span<const T>{};
  return store.span().subspan(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
}

// True when values start .. start + count - 1 lie inside a store of `size`.
bool inside(std::int64_t start, std::int64_t count, std::int64_t size) {
  return count >= 0 && (count == 0 || (start >= 1 && start + count - 1 <= size));
}

struct Decoded {
  std::int32_t head = 0, start = 0, ndim = 0, nval = 0, nelem = 0, form = 0;
  std::array<std::int32_t, kMaxDims> dims{};
};

// The curves checked since the real array values last changed: per ARRAY,
// the value start and count its entry had when its abscissae were found
// ascending. A different start or count (another model, an ACD curve, a
// block that moves the entry) is checked again; a change of the values
// (forget_curve_checks) empties the list, which the next lookup refills
// unchecked, so that the lookups pay nothing for following the changes.
struct CurveChecks {
  const double* store = nullptr;
  std::vector<std::array<std::int32_t, 2>> checked;  // {start, count}; {0, 0} unchecked

  bool done(std::int32_t iarray, std::int32_t start, std::int32_t count) {
    if (store != gar_arrayvaluesreal.data() || checked.size() != static_cast<std::size_t>(FLAGS(19)) + 1) {
      store = gar_arrayvaluesreal.data();
      checked.assign(static_cast<std::size_t>(std::max(FLAGS(19), 0)) + 1, {0, 0});
    }
    const auto& c = checked[static_cast<std::size_t>(iarray)];
    return c[0] == start && c[1] == count && count > 0;
  }
  void mark(std::int32_t iarray, std::int32_t start, std::int32_t count) {
    checked[static_cast<std::size_t>(iarray)] = {start, count};
  }
};

CurveChecks& curve_checks() {
  static CurveChecks c;
  return c;
}

// ROUTINE's message TEXT with the array named on a line of its own. A
// warning comes at every lookup of a run that reads the array there (a load
// curve shorter than the run): written once per array, counted after.
void array_message(std::string_view text, std::int32_t iarray, std::int32_t severity, std::int32_t ref,
                   std::string_view routine) {
  const auto message = [&] { return std::string(text) + "@" + kalvir::array_label(iarray); };
  if (severity <= 2)
    kalvir::warn_counted(routine, ref, iarray, severity, message);
  else
    SETERX(message(), severity, ref, routine);
}

// Where x lies against a doublet list.
enum class Reach { kInside, kBelow, kAbove };

// LS1INT's interpolation over the first n points at p, without its messages.
// The interval is that of the first point from the second on whose abscissa
// is not below x; an undefined abscissa ends the data.
inline Reach linear_in_doublets(const double* p, std::int64_t n, double x, double& result) {
  if (n < 1 || undefined_abscissa(p[0]) || x < p[0]) {
    result = n >= 1 ? p[1] : 0.0;
    return Reach::kBelow;
  }
  if (x == p[0]) {
    result = p[1];
    return Reach::kInside;
  }
  const double* const end = p + 2 * n;
  for (const double* q = p + 2; q != end; q += 2) {
    const double xk = q[0];
    if (undefined_abscissa(xk)) {
      result = q[-1];
      return Reach::kAbove;
    }
    if (!(xk < x)) {
      const double xl = q[-2];
      if (std::fabs(xk - xl) < kalvir::kTiny) {
        result = q[-1];
      } else {
        const double yk = q[1];
        result = yk - (xk - x) * (yk - q[-1]) / (xk - xl);
      }
      return Reach::kInside;
    }
  }
  result = end[-1];
  return Reach::kAbove;
}

// A linear lookup in a curve whose entry and value fit the common case: a
// real ARRAY of dimensions (2, n) whose entry decodes cleanly, and x inside
// its data. The conductor evaluation makes such a lookup for every
// conductor at every iteration, so it reads only the entry words it needs
// and makes only the checks of APARS and INTRP1 that this shape can fail.
// False for anything else: the caller then goes the whole way from the
// start, with the same result and whatever messages belong.
inline bool linear_curve_value(std::int32_t iarray, bool declared_points, double x, double& result) {
  // The curve's first lookup goes the whole way, which checks it.
  const auto& pointers = gar_arrayinfopointers;
  if (iarray < 1 || iarray > FLAGS(19) || iarray > pointers.size()) return false;
  const std::int64_t p = pointers(iarray);
  const auto& list = gar_arrayinfolist;
  if (p < 1 || p + 5 > list.size()) return false;
  // Form, number of values, start, number of dimensions, the dimensions.
  const std::int32_t* const entry = &list(p);
  if (entry[0] != form::kReal || entry[3] != 2 || entry[4] != 2) return false;
  const std::int64_t nval = entry[1];
  const std::int64_t start = entry[2];
  const std::int64_t extent = entry[5];
  if (extent < 1 || 2 * extent > nval || start < 1 || start + nval - 1 > gar_arrayvaluesreal.size()) {
    return false;
  }
  if (!curve_checks().done(iarray, static_cast<std::int32_t>(start), static_cast<std::int32_t>(nval))) return false;
  const std::int64_t n = declared_points ? extent : nval / 2;
  return linear_in_doublets(&gar_arrayvaluesreal(start), n, x, result) == Reach::kInside;
}

// The abscissae of the curve IARRAY (NVAL values from START) ascend, or the
// run ends naming the array and the first point that goes back. Checked once
// per curve: the linear lookup below trusts them.
void check_curve(std::int32_t iarray, std::int32_t start, std::int32_t nval, std::string_view routine) {
  CurveChecks& checks = curve_checks();
  if (checks.done(iarray, start, nval)) return;
  const auto points = store_span(gar_arrayvaluesreal, start, nval);
  const std::int64_t bad = kalvir::first_decreasing_abscissa(points, nval / 2);
  if (bad != 0) {
    const auto x = [&](std::int64_t k) { return kalvir::array_value_text(points[static_cast<std::size_t>(2 * k - 2)]); };
    array_message("Curve abscissae decrease@Point " + std::to_string(bad) + " at " + x(bad) + " follows point " +
                      std::to_string(bad - 1) + " at " + x(bad - 1) +
                      "@The abscissae of a curve ascend; equal ones make a step",
                  iarray, 4, 11, routine);
    return;
  }
  checks.mark(iarray, start, nval);
}

// INTRP1 and INTCY1 differ only in their name and in how many points of a
// curve they read. Kept out of line, so that the common case above stays a
// short leaf.
[[gnu::noinline]] double interpolate_any(std::string_view routine, double x, std::int32_t iarray,
                                         std::int32_t norder, bool declared_points) {
  Decoded d;
  std::int32_t status = 0;
  APARS(iarray, d.head, d.start, d.ndim, d.dims, d.nval, d.nelem, d.form, status);
  if (status != 0) return 0.0;

  if (d.form == form::kReal) {
    if (d.ndim != 2) {
      array_message("Wrong number of dimensions@A curve is a real array of dimensions (2, n); this one has " +
                        std::to_string(d.ndim),
                    iarray, 3, 2, routine);
      return 0.0;
    }
    if (d.dims[0] != 2) {
      array_message("Wrong dimensions@A curve is a real array of dimensions (2, n); this one is (" +
                        std::to_string(d.dims[0]) + ", " + std::to_string(d.dims[1]) + ")",
                    iarray, 3, 3, routine);
      return 0.0;
    }
    const std::int32_t n = declared_points ? d.dims[1] : d.nval / 2;
    const auto points = store_span(gar_arrayvaluesreal, d.start, 2 * n);
    check_curve(iarray, d.start, d.nval, routine);
    double result = 0.0;
    if (norder == 1) {
      // LS1INT's interpolation and messages, the array named.
      const Reach reach = linear_in_doublets(points.data(), n, x, result);
      if (reach != Reach::kInside)
        array_message("Value out of range of data", iarray, 2, reach == Reach::kBelow ? 1 : 3, "LS1INT");
      return result;
    }
    std::int32_t first = 0;
    std::int32_t size = 0;
    LSPNT2(points, n, norder, x, first, size, status);
    if (status == 1) {
      array_message("Bad order for interpolation", iarray, 2, 4, routine);
    } else if (status == 2) {
      array_message("Value out of range of data", iarray, 2, 5, routine);
    } else if (status == 10) {
      array_message("Undefined independent variables", iarray, 4, 9, routine);
      return 0.0;
    }
    LSLGN2(points.subspan(2 * static_cast<std::size_t>(first - 1)), size, x, result, status);
    // Coincident abscissae (a step in the curve): the sum without the
    // dividing factor is still the value returned.
    if (status == 1) array_message("Division by zero", iarray, 3, 6, routine);
    return result;
  }

  if (d.form == form::kTable) {
    if (d.ndim != 1) {
      array_message("Wrong number of dimensions@A table read with one variable has one; this one has " +
                        std::to_string(d.ndim),
                    iarray, 3, 7, routine);
      return 0.0;
    }
    double result = 0.0;
    LSINT1(store_span(gar_arrayvaluesreal, d.start, d.nelem),
           store_span(gar_arrayvaluesint, d.head, d.nval), 1, norder, 0, d.nval, d.nelem, x,
           result, status);
    return result;
  }

  array_message("Wrong arithmetic type@A curve is a real array, a table an array of form 4; this one has form " +
                    std::to_string(d.form),
                iarray, 3, 8, routine);
  return 0.0;
}

double interpolate_curve(std::string_view routine, double x, std::int32_t iarray,
                         std::int32_t norder, bool declared_points) {
  double result = 0.0;
  if (norder == 1 && linear_curve_value(iarray, declared_points, x, result)) [[likely]] return result;
  return interpolate_any(routine, x, iarray, norder, declared_points);
}

}  // namespace

void APARS(std::int32_t IARRAY, std::int32_t& IHEAD, std::int32_t& ISTART, std::int32_t& NDIM,
           std::span<std::int32_t> IDIM, std::int32_t& NVAL, std::int32_t& NELEM,
           std::int32_t& IFORM, std::int32_t& IERR) {
  IHEAD = 0;
  ISTART = 0;
  NDIM = 0;
  NVAL = 0;
  NELEM = 0;
  IFORM = 0;
  IERR = 0;
  const std::int64_t narrays = std::min<std::int64_t>(FLAGS(19), gar_arrayinfopointers.size());
  const auto invalid_array = [&] {
    SETERX(IARRAY < 1 || IARRAY > narrays
               ? "Invalid array@ARRAY number " + std::to_string(IARRAY) + ": the model's arrays are numbered 1 to " +
                     std::to_string(narrays)
               : "Invalid array@" + kalvir::array_label(IARRAY) + ": its entry lies outside the array info list",
           4, 1, "APARS");
    IERR = 402;
  };
  const auto invalid_size = [&] {
    SETERX("Invalid array size@" + kalvir::array_label(IARRAY), 4, 2, "APARS");
    IERR = 401;
  };

  if (IARRAY < 1 || IARRAY > narrays) {
    invalid_array();
    return;
  }
  // The entry's words, and everything they point at, come from the model
  // file: an entry that runs off the info list or a value range that runs
  // off its store is refused rather than read.
  const auto& list = gar_arrayinfolist;
  const std::int64_t p = gar_arrayinfopointers(IARRAY);
  const std::int64_t words = list.size();
  if (p < 1 || p + 3 > words) {
    invalid_array();
    return;
  }
  const std::int32_t kind = list(p);
  const std::int32_t nval = list(p + 1);
  const std::int32_t start = list(p + 2);

  if (kind == form::kTable) {
    if (p + 5 > words) {
      invalid_array();
      return;
    }
    const std::int32_t nreal = list(p + 3);
    const std::int32_t rstart = list(p + 4);
    if (!inside(start, nval, gar_arrayvaluesint.size()) ||
        !inside(rstart, nreal, gar_arrayvaluesreal.size())) {
      invalid_size();
      return;
    }
    IHEAD = start;
    ISTART = rstart;
    NDIM = list(p + 5);
    NVAL = nval;
    NELEM = nreal;
    IFORM = kind;
    return;
  }

  const std::int32_t ndim = list(p + 3);
  if (ndim < 0 || p + 3 + ndim > words) {
    invalid_size();
    return;
  }
  // Every extent must be positive; once the product passes the number of
  // values the entry is wrong whatever follows, so it cannot overflow.
  std::int64_t product = 1;
  for (std::int32_t k = 1; k <= ndim; ++k) {
    const std::int32_t extent = list(p + 3 + k);
    if (static_cast<std::size_t>(k) <= IDIM.size()) IDIM[static_cast<std::size_t>(k - 1)] = extent;
    if (extent < 1 || product * extent > nval) {
      product = 0;
      break;
    }
    product *= extent;
  }
  if (product < 1 || product > nval) {
    invalid_size();
    return;
  }
  bool fits = true;
  switch (kind) {
    case form::kInteger:
      fits = inside(start, nval, gar_arrayvaluesint.size());
      break;
    case form::kReal:
    case form::kStepEvents:
    case form::kStepAndOutputEvents:
      fits = inside(start, nval, gar_arrayvaluesreal.size());
      break;
    case form::kCharacter:
      // Character values are strings of the packed store: only the start
      // position can be checked here.
      fits = start >= 1 && start <= gar_arrayvalueschar.size() *
                                        static_cast<std::int64_t>(kalvir::gar::C133::width);
      break;
    default:
      break;
  }
  if (!fits) {
    invalid_size();
    return;
  }
  ISTART = start;
  NDIM = ndim;
  NVAL = nval;
  NELEM = static_cast<std::int32_t>(product);
  IFORM = kind;
}

void ATYPR(std::int32_t IARRAY, std::int32_t& IHEAD, std::int32_t& ISTART, std::int32_t& NDIM,
           std::span<std::int32_t> IDIM, std::int32_t& NVAL, std::int32_t& NELEM,
           std::int32_t& IFORM, std::int32_t& IERR) {
  APARS(IARRAY, IHEAD, ISTART, NDIM, IDIM, NVAL, NELEM, IFORM, IERR);
  if (IERR != 0) return;
  if (IFORM != form::kReal && IFORM != form::kTable) {
    array_message("Wrong arithmetic type@Form " + std::to_string(IFORM) + "; a real array or a table is needed", IARRAY,
                  3, 1, "ATYPR");
    IERR = 303;
  }
}

double INTRP1(double X, std::int32_t IARRAY, std::int32_t NORDER) {
  return interpolate_curve("INTRP1", X, IARRAY, NORDER, false);
}

double INTCY1(double X, std::int32_t IARRAY, std::int32_t NORDER, double PERIOD, double SHIFT) {
  // Without a positive period there is no cycle to reduce into.
  if (!(PERIOD > 0.0) || !std::isfinite(PERIOD)) {
    array_message("Bad period for cyclic interpolation@Period " + kalvir::array_value_text(PERIOD), IARRAY, 3, 10, "INTCY1");
    return 0.0;
  }
  double t = std::fmod(X + SHIFT, PERIOD);
  if (t < 0.0) t += PERIOD;
  return interpolate_curve("INTCY1", t, IARRAY, NORDER, true);
}

double INTRP2(double X, double Y, std::int32_t IARRAY, std::int32_t NORDER) {
  std::int32_t order = NORDER;
  if (order < 0) {
    array_message("Bad order for interpolation", IARRAY, 2, 1, "INTRP2");
    order = 0;
  } else if (order > 2) {
    array_message("Bad order for interpolation", IARRAY, 2, 2, "INTRP2");
    order = 2;
  }
  Decoded d;
  std::int32_t status = 0;
  ATYPR(IARRAY, d.head, d.start, d.ndim, d.dims, d.nval, d.nelem, d.form, status);
  if (status != 0) {
    array_message("Failed in FETCH routine", IARRAY, 4, 3, "INTRP2");
    return 0.0;
  }
  if (d.form == form::kReal) {
    array_message("Wrong arithmetic type@INTRP2 reads a table of two variables (form 4); this is a real array",
                  IARRAY, 3, 4, "INTRP2");
    return 0.0;
  }
  if (d.ndim != 2) {
    array_message("Wrong number of dimensions@INTRP2 reads a table of two variables; this one has " +
                      std::to_string(d.ndim),
                  IARRAY, 3, 5, "INTRP2");
    return 0.0;
  }
  const auto header = store_span(gar_arrayvaluesint, d.head, d.nval);
  // Header word 2 names the table dimension that the first argument supplies.
  const bool swapped = header.size() >= 2 && header[1] == 2;
  double result = 0.0;
  LSINT2(store_span(gar_arrayvaluesreal, d.start, d.nelem), header, 2, order, d.nval, d.nelem,
         swapped ? Y : X, swapped ? X : Y, result, status);
  return result;
}

double CNDFN1(double T1, double T2, std::int32_t IARRAY, std::int32_t NORDER) {
  return INTRP1((T1 + T2) * 0.5, IARRAY, NORDER);
}

void LS1INT(std::span<const double> POINTS, std::int32_t N, double X, double& RESULT,
            std::int32_t& IERR) {
  IERR = 0;
  const std::int64_t n = std::clamp<std::int64_t>(N, 0, static_cast<std::int64_t>(POINTS.size() / 2));
  const Reach reach = linear_in_doublets(POINTS.data(), n, X, RESULT);
  if (reach == Reach::kInside) return;
  kalvir::warn_counted("LS1INT", reach == Reach::kBelow ? 1 : 3, 0, 2, [] { return "Value out of range of data"; });
  IERR = 204;
}

std::int64_t kalvir::first_decreasing_abscissa(std::span<const double> points, std::int64_t n) {
  n = std::clamp<std::int64_t>(n, 0, static_cast<std::int64_t>(points.size() / 2));
  for (std::int64_t k = 2; k <= n; ++k) {
    const double x = points[static_cast<std::size_t>(2 * k - 2)];
    if (undefined_abscissa(x)) break;
    if (x < points[static_cast<std::size_t>(2 * k - 4)]) return k;
  }
  return 0;
}

std::string kalvir::array_label(std::int32_t iarray) {
  std::string text = "ARRAY " + std::to_string(iarray);
  if (iarray < 1 || iarray > gar_arraynames.size()) return text;
  if (const std::string_view name = trim_right(gar_arraynames(iarray)); !name.empty())
    text += " (" + std::string(name) + ")";
  // The submodel whose arrays (row 14 of the model directory) hold it.
  const std::int64_t nsub = std::min<std::int64_t>(FLAGS(flagw::NSUB), gar_modeldirectory.cols() - 1);
  for (std::int32_t m = 1; m <= nsub; ++m)
    if (iarray > gar_modeldirectory(14, m) && iarray <= gar_modeldirectory(14, m + 1))
      return text + " of sub-model " + submodel_path(m);
  return text;
}

void kalvir::forget_curve_checks() { curve_checks().checked.clear(); }

std::string kalvir::array_value_text(double v) { return platform::number_text(v, 10); }
