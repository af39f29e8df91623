#include "runtime/thermal/modal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/messages.h"
#include "runtime/control/model_blocks.h"
#include "runtime/control/run_end.h"
#include "runtime/modeldata/search_sort.h"
#include "runtime/platform/process.h"
#include "runtime/platform/target_clones.h"
#include "runtime/thermal/eigen.h"
#include "runtime/thermal/lanes.h"
#include "runtime/thermal/lapack.h"
#include "runtime/thermal/network_sums.h"
#include "runtime/thermal/start_checks.h"

namespace kalvir::thermal {
namespace {

constexpr std::string_view kModalRunawayText = "SLMODE: Temperature > 1.0D10 detected@";
// The RELXCA warning's 10% is the single-precision 0.1.
constexpr double kRelxcaTenth = 0.10000000149011612;
constexpr std::size_t kWarningWidth = 60;
// The largest change of a modal node's capacitance, as a fraction of the
// decomposition's, that the corrective load carries.
constexpr double kCarriedCapacitance = 0.1;

// Absolute temperature of the other node of an entry (thermal or fluid).
double other_theta(std::int32_t j, std::int32_t nnode, double tabs) {
  return neighbour_temperature(gar_thermalnodetemps.span(), j, nnode) + tabs;
}

// The step loop's storage, outside the dynamic cores: the node of each
// modal index and the vectors of a step. Storage kept from an earlier call
// is reused.
void allocate_loop_storage(ModalWork& w, std::int32_t nnode) {
  const auto m = static_cast<std::size_t>(w.m);
  allocate_or_stop([&] {
    w.node.clear();
    w.node.reserve(m);
    for (std::int32_t i = 1; i <= nnode; ++i)
      if (w.index[kalvir::ix(i)] > 0) w.node.push_back(i);
    w.eta_saved.assign(m, 0.0);
    w.t_old.assign(static_cast<std::size_t>(nnode), 0.0);
    w.theta.assign(m, 0.0);
    w.solved.assign(m, 0.0);
    w.row.assign(m, 0.0);
    w.decay.assign(m, 0.0);
    w.gain.assign(m, 0.0);
  });
}

// The absolute temperatures of the modal nodes into WORK.theta.
void gather_theta(ModalWork& w) {
  const double tabs = GLOR.TABS;
  for (std::size_t p = 0; p < w.node.size(); ++p) w.theta[p] = gar_thermalnodetemps(w.node[p]) + tabs;
}

// Whether a block wrote a modal node's temperature: one that differs from
// the temperature S8CTMP gave the node. A written value that no solution
// can start from ends the run naming the node.
bool modal_temperature_written(ModalWork& w) {
  const std::span<const std::int32_t> written =
      w.writes.find_among(w.node, w.solved, gar_thermalnodetemps.span(), "SLMODE", kBlockWrite);
  for (const std::int32_t i : written)
    if (const double t = gar_thermalnodetemps(i); runaway(t)) runaway_stop(kModalRunawayText, t, i, "S8RHSV");
  return !written.empty();
}

// Whether the BLAS linked is an optimised one (the build defines
// KALVIR_OPTIMISED_BLAS then).
#ifdef KALVIR_OPTIMISED_BLAS
constexpr bool kOptimisedBlas = true;
#else
constexpr bool kOptimisedBlas = false;
#endif

// Y := Phi X (TRANS "N") or Phi^T X ("T"). These two products, M^2 each,
// are most of a step's work. An optimised BLAS does them with the machine's
// widest vectors; the reference BLAS's plain loops would be slower than the
// two-lane kernels here, which then do them.
void phi_times(const ModalWork& w, const char* trans, const double* x, double* y) {
  if constexpr (kOptimisedBlas) {
    const lapack_int m = w.m, one = 1;
    const double unit = 1.0, zero = 0.0;
    dgemv_(trans, &m, &m, &unit, w.phi.data(), &m, x, &one, &zero, y, &one, 1);
    return;
  }
  const auto m = static_cast<std::size_t>(w.m);
  const double* const phi = w.phi.data();
  if (trans[0] == 'T') {
    for (std::size_t k = 0; k < m; ++k) y[k] = dot(phi + k * m, x, m);
    return;
  }
  // Four columns at a time: Y is read and written once per four columns.
  std::fill_n(y, m, 0.0);
  std::size_t k = 0;
  for (; k + 4 <= m; k += 4) {
    const double* c0 = phi + k * m;
    const double *c1 = c0 + m, *c2 = c1 + m, *c3 = c2 + m;
    const double x0 = x[k], x1 = x[k + 1], x2 = x[k + 2], x3 = x[k + 3];
    for (std::size_t p = 0; p < m; ++p) y[p] += (c0[p] * x0 + c1[p] * x1) + (c2[p] * x2 + c3[p] * x3);
  }
  for (; k < m; ++k) {
    const double* column = phi + k * m;
    for (std::size_t p = 0; p < m; ++p) y[p] += column[p] * x[k];
  }
}

// PSI := Phi^T Q, then ETA := PSI GAIN + ETA DECAY, then THETA := Phi ETA,
// in one pass over Phi, four columns at a time: each block of columns serves
// both products while it is in the nearest cache, where two products would
// fetch Phi twice from farther away. The sums run in four-lane vectors also
// where the processor has only two-lane ones, so they round alike on every
// processor.
KALVIR_CLONES("avx2", "default") void project_and_advance(const double* phi, std::size_t m, const double* q,
                                                          const double* gain, const double* decay, double* psi,
                                                          double* eta, double* theta) {
  using Wide = double __attribute__((vector_size(32)));
  const std::size_t body = m - m % 4;
  std::fill_n(theta, m, 0.0);
  std::size_t k = 0;
  for (; k + 4 <= m; k += 4) {
    const double* c0 = phi + k * m;
    const double *c1 = c0 + m, *c2 = c1 + m, *c3 = c2 + m;
    Wide s0{}, s1{}, s2{}, s3{};
    for (std::size_t p = 0; p < body; p += 4) {
      Wide x, a0, a1, a2, a3;
      __builtin_memcpy(&x, q + p, sizeof x);
      __builtin_memcpy(&a0, c0 + p, sizeof a0);
      __builtin_memcpy(&a1, c1 + p, sizeof a1);
      __builtin_memcpy(&a2, c2 + p, sizeof a2);
      __builtin_memcpy(&a3, c3 + p, sizeof a3);
      s0 += a0 * x;
      s1 += a1 * x;
      s2 += a2 * x;
      s3 += a3 * x;
    }
    double sum[4] = {(s0[0] + s0[1]) + (s0[2] + s0[3]), (s1[0] + s1[1]) + (s1[2] + s1[3]),
                     (s2[0] + s2[1]) + (s2[2] + s2[3]), (s3[0] + s3[1]) + (s3[2] + s3[3])};
    for (std::size_t p = body; p < m; ++p) {
      sum[0] += c0[p] * q[p];
      sum[1] += c1[p] * q[p];
      sum[2] += c2[p] * q[p];
      sum[3] += c3[p] * q[p];
    }
    for (std::size_t j = 0; j < 4; ++j) {
      psi[k + j] = sum[j];
      eta[k + j] = sum[j] * gain[k + j] + eta[k + j] * decay[k + j];
    }
    const double e0 = eta[k], e1 = eta[k + 1], e2 = eta[k + 2], e3 = eta[k + 3];
    const Wide v0 = {e0, e0, e0, e0}, v1 = {e1, e1, e1, e1}, v2 = {e2, e2, e2, e2}, v3 = {e3, e3, e3, e3};
    for (std::size_t p = 0; p < body; p += 4) {
      Wide t, a0, a1, a2, a3;
      __builtin_memcpy(&t, theta + p, sizeof t);
      __builtin_memcpy(&a0, c0 + p, sizeof a0);
      __builtin_memcpy(&a1, c1 + p, sizeof a1);
      __builtin_memcpy(&a2, c2 + p, sizeof a2);
      __builtin_memcpy(&a3, c3 + p, sizeof a3);
      t += (a0 * v0 + a1 * v1) + (a2 * v2 + a3 * v3);
      __builtin_memcpy(theta + p, &t, sizeof t);
    }
    for (std::size_t p = body; p < m; ++p) theta[p] += (c0[p] * e0 + c1[p] * e1) + (c2[p] * e2 + c3[p] * e3);
  }
  for (; k < m; ++k) {
    const double* column = phi + k * m;
    double sum = 0.0;
    for (std::size_t p = 0; p < m; ++p) sum += column[p] * q[p];
    psi[k] = sum;
    eta[k] = sum * gain[k] + eta[k] * decay[k];
    for (std::size_t p = 0; p < m; ++p) theta[p] += column[p] * eta[k];
  }
}

// A number of bytes as a reader takes it in: megabytes below a gigabyte.
std::string memory_text(std::uint64_t bytes) {
  std::array<char, 32> text{};
  const double b = static_cast<double>(bytes);
  if (b >= 1.0e9)
    std::snprintf(text.data(), text.size(), "%.1f GB", b / 1.0e9);
  else
    std::snprintf(text.data(), text.size(), "%.1f MB", b / 1.0e6);
  return text.data();
}

std::string bytes_text(std::uint64_t bytes) { return std::to_string(bytes) + " bytes (" + memory_text(bytes) + ")"; }

std::uint64_t saturated_sum(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

constexpr std::string_view kOtherRoutines =
    "@Its work grows as the square of the nodes: solve a model of this size with SLCRNC, SLFWBK, SLGEAR or SLGRDJ";

// The largest dense work a call of this process has taken: its pages and
// mappings stay the process's own for the rest of the run (the dynamic cores
// and the eigen routines' work space are kept), so that a later call, a
// cycle of SOLCYC say, needs no more room for them.
ModalNeed& held_work() {
  static ModalNeed held;
  return held;
}

}  // namespace

ModalNeed modal_need(std::int32_t NNODE) {
  const auto n = static_cast<std::int64_t>(std::max(NNODE, 0));
  const std::int64_t core = 3 * n * (n + 1) + 2;
  const std::uint64_t square = 8 * static_cast<std::uint64_t>(n * n);
  return {core, 8 * static_cast<std::uint64_t>(core) + square, square};
}

std::string modal_size_refusal(std::int32_t NNODE, std::int64_t NEXTREAL, const platform::MemoryRoom& ROOM,
                               const ModalNeed& HOLDS) {
  const ModalNeed need = modal_need(NNODE);
  const std::int64_t dystor_need = std::max<std::int64_t>(NEXTREAL, 1) - 1 + need.core_words;
  constexpr std::int64_t kLargestDystor = std::numeric_limits<std::int32_t>::max();
  const std::string head = "SLMODE: Model too large for SLMODE@The modal solution of " + std::to_string(NNODE) +
                           " nodes needs ";
  if (dystor_need > kLargestDystor)
    return head + "a DYSTOR of " + std::to_string(dystor_need) +
           " words (3 x NNODE x (NNODE + 1) + 2 from the next free word " + std::to_string(NEXTREAL) +
           "), more than the largest DYSTOR, " + std::to_string(kLargestDystor) + std::string(kOtherRoutines);
  const std::uint64_t memory = saturated_sum(ROOM.memory, HOLDS.memory_bytes);
  if (ROOM.memory > 0 && need.memory_bytes > memory)
    return head + std::to_string(need.memory_bytes) + " bytes of memory (" + memory_text(need.memory_bytes) +
           ", about 4 x NNODE x NNODE words), more than the " + bytes_text(memory) + " available" +
           std::string(kOtherRoutines);
  const std::uint64_t address = saturated_sum(ROOM.address, HOLDS.mapped_bytes);
  if (const std::uint64_t mapped = need.mapped_bytes + kBlasBufferBytes; mapped > address)
    return head + bytes_text(mapped) +
           " of address space beyond the dynamic cores (NNODE x NNODE words for the eigenvectors and the BLAS's "
           "buffer), more than the " +
           bytes_text(address) + " its address-space limit leaves" + std::string(kOtherRoutines);
  return {};
}

std::string modal_shortage_text(std::int32_t NNODE, std::int64_t EXTRA, std::int64_t DYSTOR_TO_SET) {
  const ModalNeed need = modal_need(NNODE);
  return shortage_text("SLMODE",
                       " words needed: set DYSTOR to " + std::to_string(DYSTOR_TO_SET) +
                           " (dystor= on the model line of the description, FLAGS word 28). The modal solution of " +
                           std::to_string(NNODE) +
                           " nodes takes 3 x NNODE x (NNODE + 1) + 2 words of each dynamic core, and its "
                           "decomposition about " +
                           memory_text(need.memory_bytes) + " of memory: see Work space in docs/model_program.md",
                       EXTRA);
}

std::string modal_decomposition_note(std::int32_t NNODE) {
  const ModalNeed need = modal_need(NNODE);
  if (need.memory_bytes < kAnnouncedDecomposition) return {};
  return "SLMODE: Large modal decomposition@The modal solution of " + std::to_string(NNODE) + " nodes takes " +
         std::to_string(need.core_words) + " words of each dynamic core and " + bytes_text(need.memory_bytes) +
         " of memory, and its decomposition time growing as the cube of the nodes: a model of this size runs "
         "sooner with SLCRNC, SLFWBK, SLGEAR or SLGRDJ";
}

}  // namespace kalvir::thermal

void SLMODE() {
  using namespace kalvir::thermal;
  SolutionFrame frame(method_row("SLMODE"));
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  const std::int64_t dystor = FLAGS(flagw::DYSTOR);
  // The dense work is refused before anything is taken when no DYSTOR, or
  // the memory left, can hold it: such a run would otherwise ask for a
  // DYSTOR no value can give, or be ended by the system without a word.
  if (const std::string refusal =
          modal_size_refusal(nnode, FLAGS(flagw::NEXTREAL), kalvir::platform::memory_room(), held_work());
      !refusal.empty()) {
    SETERX(refusal, 4, 7, "SLMODE");
    return;
  }
  const std::int64_t area = 3LL * nnode * (static_cast<std::int64_t>(nnode) + 1);
  const std::int64_t real_end = static_cast<std::int64_t>(FLAGS(flagw::NEXTREAL)) + area;
  const std::int64_t int_end = static_cast<std::int64_t>(FLAGS(flagw::NEXTINT)) + area;
  // The shortage names the DYSTOR to set, not only the words still missing:
  // the modal work is most of it.
  if (const std::int64_t extra = std::max(real_end, int_end) + 1 - dystor; extra > 0)
    SETERX(modal_shortage_text(nnode, extra, dystor + extra), 4, frame.row().shortage_code, "SLMODE");

  // The step loop's vectors are kept from call to call (the cyclic analysis
  // calls once per cycle); the rest of the work starts afresh.
  static ModalWork kept;
  ModalWork& work = kept;
  work.start();
  work.index = frame.take_int(nnode);
  work.area = frame.take_real(static_cast<std::int32_t>(area + 2));
  if (frame.skipped()) return;
  // A decomposition of minutes and gigabytes is announced before it starts,
  // once for its size in the run.
  const ModalNeed need = modal_need(nnode);
  ModalNeed& held = held_work();
  if (need.memory_bytes > held.memory_bytes) {
    if (const std::string note = modal_decomposition_note(nnode); !note.empty()) {
      SETERX(note, 2, 10, "SLMODE");
      // Seen now, not when the print's buffer fills after the decomposition.
      EFLUSH(GLOI.TRACE == 1 ? 13 : 6);
    }
    held = need;
  }

  GLOR.TIMEN = GLOR.TIMEM = GLOR.TIMEO;
  frame.start_callbacks();
  GLOR.DTIMEI = GLOR.DTIMEU = 0.95 * GLOR.CSGMIN;
  frame.output_at_start();
  frame.first_step();
  GLOR.TIMEM = 0.5 * (GLOR.TIMEO + GLOR.TIMEN);
  S8SLVE(frame, work);
  frame.finish();
}

void S8SLVE(kalvir::thermal::SolutionFrame& FRAME, kalvir::thermal::ModalWork& WORK) {
  using namespace kalvir::thermal;
  call_variables1_block();
  WORK.network.follow();
  if (!modal_decomposition(WORK)) return;

  ModalCounts counts;
  S8TMST(FRAME, WORK, counts);
  FRAME.end_warning(counts.relxca, counts.steps, "RELXCA", 4, 5, "S8SLVE", kRelxcaTenth, kWarningWidth);
  FRAME.end_warning(counts.dtpmax, counts.steps, "DTPMAX", 6, 7, "S8SLVE", 0.1, kWarningWidth);
}

bool modal_decomposition(kalvir::thermal::ModalWork& WORK) {
  using namespace kalvir::thermal;
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  S8PTST(WORK.index, WORK.m);
  const std::int32_t m = WORK.m;
  const auto mm = static_cast<std::size_t>(m) * static_cast<std::size_t>(m);
  const auto mv = static_cast<std::size_t>(m);
  // 3 M^2 + 3 M words: within the area, M being at most NNODE.
  std::span<double> rest = WORK.area;
  using Slice = std::pair<std::span<double>*, std::size_t>;
  for (auto [slice, words] : {Slice{&WORK.K, mm}, Slice{&WORK.cap, mv}, Slice{&WORK.phi, mm}, Slice{&WORK.load, mv},
                              Slice{&WORK.eta, mv}, Slice{&WORK.eigen, mm}}) {
    *slice = rest.first(words);
    rest = rest.subspan(words);
  }
  allocate_loop_storage(WORK, nnode);

  // Column p holds node p's row: K is symmetric, and columns are contiguous.
  for (std::size_t p = 0; p < mv; ++p)
    S8RCLC(WORK, WORK.node[p], WORK.K.subspan(p * mv, mv), WORK.cap[p], WORK.load[p]);
  // Each row's non-zero columns, for the corrective load of every step.
  allocate_or_stop([&] {
    WORK.k_begin.assign(mv + 1, 0);
    WORK.k_columns.clear();
    WORK.k_values.clear();
    for (std::size_t p = 0; p < mv; ++p) {
      const double* row = WORK.K.data() + p * mv;
      for (std::size_t q = 0; q < mv; ++q) {
        if (row[q] == 0.0) continue;
        WORK.k_columns.push_back(static_cast<std::int32_t>(q));
        WORK.k_values.push_back(row[q]);
      }
      WORK.k_begin[p + 1] = static_cast<std::int32_t>(WORK.k_columns.size());
    }
  });
  std::int32_t ierr = 0;
  SCOPYD(WORK.K, static_cast<std::int32_t>(mm), ierr, WORK.eigen);
  if (ierr != 0) {
    SETERX("SLMODE: Error copying conductance array to work space", 4, 2, "S8SLVE");
    return false;
  }
  LEIGEN(WORK.cap, m, WORK.eigen, WORK.phi, ierr);
  if (ierr != 0) return false;
  WORK.factors_step = std::numeric_limits<double>::quiet_NaN();  // new eigenvalues
  S8PMLT(WORK);
  WORK.psi_pending = false;
  S8CSVL(WORK);
  return true;
}

std::int32_t modal_set_change(const kalvir::thermal::ModalWork& WORK, std::int32_t& M) {
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  std::int32_t first = 0;
  M = 0;
  for (std::int32_t i = 1; i <= nnode; ++i) {
    const bool modal = gar_thermalnodestatuses(i)[0] == 'D' && !SMINRL(gar_thermalnodecapacitances(i));
    if (modal) ++M;
    if (first == 0 && modal != (WORK.index[kalvir::ix(i)] > 0)) first = i;
  }
  return first;
}

void S8PTST(std::span<std::int32_t> INDEX, std::int32_t& M) {
  using namespace kalvir::thermal;
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  M = 0;
  for (std::int32_t i = 1; i <= nnode; ++i) {
    const double c = gar_thermalnodecapacitances(i);
    const bool modal = gar_thermalnodestatuses(i)[0] == 'D' && !SMINRL(c);
    INDEX[kalvir::ix(i)] = modal ? ++M : 0;
    // Its square root scales the eigenproblem: a negative capacitance would
    // turn every mode into a NaN. The start of the run has checked them;
    // the variables 1 call of the decomposition may have changed them.
    if (modal && !(c > 0.0 && std::isfinite(c))) unsound_capacitance_stop("SLMODE", i);
  }
}

void S8RCLC(const kalvir::thermal::ModalWork& WORK, std::int32_t I, std::span<double> ROW, double& CP, double& QP) {
  using namespace kalvir::thermal;
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  const double stefan = GLOR.STEFAN, tabs = GLOR.TABS;
  const double ti = gar_thermalnodetemps(I) + tabs;
  const std::int32_t p = WORK.index[kalvir::ix(I)];
  std::int32_t ierr = 0;
  Szerod(WORK.m, ROW, ierr);
  CP = gar_thermalnodecapacitances(I);
  QP = node_heat_load(I);
  for_each_view_entry(WORK.network.view(), I, [&](int kind, std::int32_t j, double value) {
    const double tj = other_theta(j, nnode, tabs);
    const double g = kind == 2 ? stefan * value * (ti * ti + tj * tj) * (tj + ti) : value;
    ROW[kalvir::ix(p)] += g;
    const std::int32_t q = j <= nnode ? WORK.index[kalvir::ix(j)] : 0;
    if (q > 0 && kind != 3)
      ROW[kalvir::ix(q)] -= g;
    else
      QP += g * tj;
  });
}

void S8PMLT(kalvir::thermal::ModalWork& WORK) {
  using namespace kalvir::thermal;
  // Each psi_k reads every load, so the results wait in the scratch row.
  phi_times(WORK, "T", WORK.load.data(), WORK.row.data());
  std::copy_n(WORK.row.begin(), WORK.m, WORK.load.begin());
}

void S8CSVL(kalvir::thermal::ModalWork& WORK) {
  using namespace kalvir::thermal;
  gather_theta(WORK);
  const auto m = static_cast<std::size_t>(WORK.m);
  for (std::size_t k = 0; k < m; ++k) {
    const double* column = WORK.phi.data() + k * m;
    double sum = 0.0;
    for (std::size_t p = 0; p < m; ++p) sum += WORK.cap[p] * column[p] * WORK.theta[p];
    WORK.eta[k] = sum;
  }
}

void S8TMST(kalvir::thermal::SolutionFrame& FRAME, kalvir::thermal::ModalWork& WORK,
            kalvir::thermal::ModalCounts& COUNTS) {
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  kalvir::LoopGuard steps("S8TMST");
  WORK.done = false;
  while (!WORK.done) {
    steps.tick();
    std::copy_n(gar_thermalnodetemps.data(), nnode, WORK.t_old.begin());
    std::copy(WORK.eta.begin(), WORK.eta.end(), WORK.eta_saved.begin());
    kalvir::LoopGuard attempts("S8TMST");
    for (;;) {
      attempts.tick();
      S8CTMP(WORK, GLOR.DTIMEU);
      S8ARTH(WORK);
      double d = 0.0;
      SRCOMP(gar_thermalnodetemps.span(), WORK.t_old, nnode, d);
      if (S8TIME(FRAME, WORK, d, COUNTS)) break;
    }
    // The outputs of the step may have changed letters or values.
    WORK.network.follow();
    view_s5csgm(WORK.network.view(), gar_thermalnodecapacitances.span(), GLOR.CSGMIN, GLOI.NCSGMN, GLOR.STEFAN,
                gar_thermalnodetemps.span(), GLOR.TABS);
    ++COUNTS.steps;
    S8RHSV(WORK);
  }
}

void S8CTMP(kalvir::thermal::ModalWork& WORK, double DT) {
  using namespace kalvir::thermal;
  const auto m = static_cast<std::size_t>(WORK.m);
  // Most steps are as long as the one before, and then each mode's factors
  // are those of the step before: 2 M exponentials saved.
  if (!(DT == WORK.factors_step)) {
    const std::span<const double> lambda = WORK.lambda();
    for (std::size_t k = 0; k < m; ++k) {
      const double l = lambda[k];
      if (SMINRL(l)) {
        WORK.decay[k] = 1.0;
        WORK.gain[k] = DT;
      } else {
        // 1 - e^(-l DT) through expm1, exact also for modes far slower than DT.
        const double x = -l * DT;
        WORK.decay[k] = std::exp(x);
        WORK.gain[k] = -std::expm1(x) / l;
      }
    }
    WORK.factors_step = DT;
  }
  if (WORK.psi_pending) {
    // The corrective load's projection joins the advance (the scratch row
    // takes psi: every psi_k reads the whole load).
    project_and_advance(WORK.phi.data(), m, WORK.load.data(), WORK.gain.data(), WORK.decay.data(), WORK.row.data(),
                        WORK.eta.data(), WORK.theta.data());
    std::copy_n(WORK.row.begin(), m, WORK.load.begin());
    WORK.psi_pending = false;
  } else {
    for (std::size_t k = 0; k < m; ++k) WORK.eta[k] = WORK.load[k] * WORK.gain[k] + WORK.eta[k] * WORK.decay[k];
    phi_times(WORK, "N", WORK.eta.data(), WORK.theta.data());
  }
  const double tabs = GLOR.TABS;
  for (std::size_t p = 0; p < m; ++p) {
    const std::int32_t i = WORK.node[p];
    const double t = WORK.theta[p] - tabs;
    gar_thermalnodetemps(i) = t;
    WORK.solved[p] = t;
    if (runaway(t)) runaway_stop(kModalRunawayText, t, i, "S8CTMP");
  }
}

void S8GSUM(const kalvir::thermal::ModalWork& WORK, std::int32_t I, double& A, double& B, double& RS, double& RQ) {
  using namespace kalvir::thermal;
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  const double stefan = GLOR.STEFAN, tabs = GLOR.TABS;
  A = B = RS = RQ = 0.0;
  // In the packed list's order, as the walk over the letters added them.
  for_each_view_entry(WORK.network.view(), I, [&](int kind, std::int32_t j, double value) {
    const double tj = other_theta(j, nnode, tabs);
    if (kind == 2) {
      const double g = stefan * value;
      const double tj2 = tj * tj;
      RS += g;
      RQ += g * tj2 * tj2;
      return;
    }
    A += value;
    B += value * tj;
  });
}

void S8ARTH(const kalvir::thermal::ModalWork& WORK) {
  using namespace kalvir::thermal;
  const std::int32_t nnode = FLAGS(flagw::NNODE);
  const double tabs = GLOR.TABS;
  for (std::int32_t s = 1;; ++s) {
    GLOI.LOOPCT = s;
    GLOR.RELXCC = 0.0;
    for (std::int32_t i = 1; i <= nnode; ++i) {
      if (gar_thermalnodestatuses(i)[0] != 'D' || WORK.index[kalvir::ix(i)] != 0) continue;
      double a = 0.0, b = 0.0, rs = 0.0, rq = 0.0;
      S8GSUM(WORK, i, a, b, rs, rq);
      const double q = node_heat_load(i);
      const double t = gar_thermalnodetemps(i);
      double next = t;
      if (SMINRL(a) && SMINRL(rs)) {
        if (!SMINRL(q)) next = t + 1.0e20;
      } else if (SMINRL(a)) {
        next = std::sqrt(std::sqrt((q + rq) / rs)) - tabs;
      } else if (SMINRL(rs)) {
        next = (q + b) / a - tabs;
      } else {
        const double theta = t + tabs;
        const double r3 = rs * theta * theta * theta;
        next = t + (q + b + rq - theta * (a + r3)) / (a + 4.0 * r3);
      }
      gar_thermalnodetemps(i) = next;
      if (runaway(next)) runaway_stop(kModalRunawayText, next, i, "S8ARTH");
      const double change = std::abs(next - t);
      if (change > GLOR.RELXCC) {
        GLOR.RELXCC = change;
        GLOI.NRLXCC = i;
      }
    }
    if (!(s <= GLOI.NLOOP && GLOR.RELXCC > GLOR.RELXCA)) return;
  }
}

bool S8TIME(kalvir::thermal::SolutionFrame& FRAME, kalvir::thermal::ModalWork& WORK, double D,
            kalvir::thermal::ModalCounts& COUNTS) {
  using namespace kalvir::thermal;
  const double h = GLOR.DTIMEU;
  if (D > GLOR.DTPMAX) {
    if (h > 1.0001 * GLOR.DTMIN) {
      const double next = retry_step(0.95 * h * GLOR.DTPMAX / D, h);
      GLOR.DTIMEU = next;
      GLOR.TIMEN = GLOR.TIMEO + next;
      GLOR.TIMEM = GLOR.TIMEO + 0.5 * next;
      FRAME.require_positive_step(GLOR.TIMEN - GLOR.TIMEO);
      std::copy(WORK.t_old.begin(), WORK.t_old.end(), gar_thermalnodetemps.data());
      std::copy(WORK.eta_saved.begin(), WORK.eta_saved.end(), WORK.eta.begin());
      return false;
    }
    ++COUNTS.dtpmax;
  }
  WORK.step_taken = h;
  FRAME.accept_tail();
  if (GLOR.RELXCC > GLOR.RELXCA) ++COUNTS.relxca;
  if (GLOR.TIMEN >= GLOR.TIMEND) {
    WORK.done = true;
    return true;
  }
  GLOR.TIMEO = GLOR.TIMEN;
  FRAME.place_step(clamp_step(GLOR.DTIMEI));
  GLOR.TIMEM = 0.5 * (GLOR.TIMEO + GLOR.TIMEN);
  return true;
}

void S8RHSV(kalvir::thermal::ModalWork& WORK) {
  using namespace kalvir::thermal;
  call_variables1_block();
  require_finite_block_temperatures(
      "SLMODE", gar_thermalnodetemps.span().first(static_cast<std::size_t>(FLAGS(flagw::NNODE))), kVariables1Write);
  WORK.network.follow();
  // A temperature a block wrote over a modal node's solved one (the
  // variables 2 or outputs block of the step, or the variables 1 call
  // above) is where the node goes on from: the modal coordinates are taken
  // again from the temperatures, or the next step would start from the
  // solved ones as if nothing had been written.
  const bool written = modal_temperature_written(WORK);
  // A node that joined or left the modal set (a status change, or a
  // capacitance set to or from zero) has no place in the decomposition: a
  // node that left would go on at its modal rate, one that joined would be
  // swept as arithmetic. The decomposition is made again for the new set
  // at the current temperatures, and the new modal loads are those of the
  // current state.
  std::int32_t modal_now = 0;
  if (const std::int32_t changed = modal_set_change(WORK, modal_now); changed != 0) {
    if (modal_now < 2) {
      const std::string text = "SLMODE: Node switched to status " + std::string(1, gar_thermalnodestatuses(changed)[0]) +
                               " leaves fewer than 2 modal nodes@";
      fatal_node_message(text, changed, "S8RHSV");
    }
    modal_decomposition(WORK);
    return;
  }
  gather_theta(WORK);
  const auto m = static_cast<std::size_t>(WORK.m);
  bool beyond_the_load = false;
  for (std::size_t p = 0; p < m; ++p) {
    double cnew = 0.0, qnew = 0.0, row_theta = 0.0, dc = 0.0, drow_theta = 0.0, diagonal = 0.0;
    const auto index = static_cast<std::int32_t>(p + 1);
    modal_row_theta(WORK, WORK.node[p], cnew, qnew, row_theta, diagonal);
    S8LCFM(WORK, index, cnew, row_theta, dc, drow_theta);
    WORK.load[p] = S8CFFN(WORK, index, qnew, dc, drow_theta);
    // The corrective load acts on a step's start temperatures, as an
    // explicit step would: a conductance added since the decomposition
    // whose explicit bound C / dG the coming step passes (a conductor
    // switched on, or raised far) would make it overshoot and run away.
    // A capacitance changed since the decomposition is carried as the
    // change times the rate of the step just taken, which feeds back into
    // the next step's rate by the factor -dC / C: small, the error dies out
    // within a few steps; from twice C on it grows without bound. A change
    // beyond kCarriedCapacitance (or one that is not a number) is
    // decomposed instead.
    beyond_the_load = beyond_the_load || GLOR.DTIMEU * std::abs(diagonal - WORK.K[p * m + p]) > cnew ||
                      !(std::abs(dc) <= kCarriedCapacitance * WORK.cap[p]);
  }
  if (beyond_the_load) {
    modal_decomposition(WORK);
    return;
  }
  if (written) S8CSVL(WORK);
  // psi = Phi^T q is formed by the next step's advance (S8CTMP), in the same
  // pass over Phi as its own product.
  WORK.psi_pending = true;
}

void modal_row_theta(const kalvir::thermal::ModalWork& WORK, std::int32_t I, double& CP, double& QP, double& ROW_THETA,
                     double& DIAGONAL) {
  using namespace kalvir::thermal;
  const ConductorView& view = WORK.network.view();
  const std::int32_t nnode = view.nnode;
  const double stefan = GLOR.STEFAN, tabs = GLOR.TABS;
  const std::span<const double> T = gar_thermalnodetemps.span();
  const double ti = T[kalvir::ix(I)] + tabs;
  CP = gar_thermalnodecapacitances(I);
  double qp = node_heat_load(I);
  // The row's terms as S8RCLC forms them, each times its node's theta:
  // the diagonal's g times theta_i, an off-diagonal -g times theta_j (which
  // is the neighbour's T + TABS). In the walk's order, kind by kind: this
  // runs for every modal node at every step.
  double diagonal = 0.0, off = 0.0;
  const auto walk = [&](const ConductorView::Kind& kind, bool coupled, auto conductance) {
    for (std::size_t e = kind.first(I), last = kind.end(I); e < last; ++e) {
      const std::int32_t o = kind.other[e];
      const double tj = view_temperature(T, o, nnode) + tabs;
      const double g = conductance(kind.g[e], tj);
      diagonal += g;
      if (coupled && o < nnode && WORK.index[static_cast<std::size_t>(o)] > 0)
        off += g * tj;
      else
        qp += g * tj;
    }
  };
  const auto value = [](double g, double) { return g; };
  walk(view.lin, true, value);
  walk(view.rad, true, [&](double g, double tj) { return stefan * g * (ti * ti + tj * tj) * (tj + ti); });
  walk(view.flu, false, value);  // fluidic conductors act on the diagonal only
  QP = qp;
  DIAGONAL = diagonal;
  ROW_THETA = diagonal * WORK.theta[kalvir::ix(WORK.index[kalvir::ix(I)])] - off;
}

void S8LCFM(const kalvir::thermal::ModalWork& WORK, std::int32_t P, double CNEW, double ROW_THETA, double& DC,
            double& DROW_THETA) {
  DC = CNEW - WORK.cap[kalvir::ix(P)];
  // Row P of K has entries only where the decomposition found conductors.
  double old_theta = 0.0;
  for (auto e = static_cast<std::size_t>(WORK.k_begin[kalvir::ix(P)]); e < static_cast<std::size_t>(WORK.k_begin[kalvir::ix(P) + 1]);
       ++e)
    old_theta += WORK.k_values[e] * WORK.theta[static_cast<std::size_t>(WORK.k_columns[e])];
  DROW_THETA = ROW_THETA - old_theta;
}

double S8CFFN(const kalvir::thermal::ModalWork& WORK, std::int32_t P, double QNEW, double DC, double DROW_THETA) {
  const std::int32_t i = WORK.node[kalvir::ix(P)];
  // The capacitance change times the rate over the step just taken, as the
  // step solved it (a temperature a block wrote since is no rate).
  const double q = QNEW - DC * (WORK.solved[kalvir::ix(P)] - WORK.t_old[kalvir::ix(i)]) / WORK.step_taken;
  return q - DROW_THETA;
}
