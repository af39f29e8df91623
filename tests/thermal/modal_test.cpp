// SLMODE against solutions found without it: a chain of constant conductors
// against its matrix exponential at every output, whatever the step; a node
// without capacitance in balance with its neighbours; radiation to absolute
// zero in closed form; a periodic boundary through the cyclic analysis; and
// the texts of its failures and warnings.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/thermal/cyclic.h"
#include "runtime/thermal/modal.h"
#include "tests/thermal/thermal_test_support.h"

namespace kalvir::test {
namespace modal_test {

constexpr double kTabs = 273.15;

// The temperatures of every node at each outputs call.
std::vector<std::vector<double>>& outputs_seen() {
  static std::vector<std::vector<double>> seen;
  return seen;
}
void record_outputs() {
  outputs_seen().clear();
  ModelBlocks b = registered_model_blocks();
  b.outputs = [] {
    block_log().out_timen.push_back(GLOR.TIMEN);
    outputs_seen().emplace_back(gar_thermalnodetemps.data(),
                                gar_thermalnodetemps.data() + gar_thermalnodetemps.size());
  };
  register_model_blocks(b);
}

TEST(Modal, ChainMatchesItsMatrixExponentialWhateverTheStep) {
  for (double dtmax : {1.0e6, 0.3, 0.07}) {
    const Chain chain = build_chain();
    record_outputs();
    GLOR.TIMEND = 60.0;
    GLOR.OUTINT = 7.5;
    GLOR.DTMAX = dtmax;
    GLOR.DTIMEI = 1000.0;  // replaced by 0.95 CSGMIN
    std::vector<Message> msgs;
    ASSERT_EQ(run_capturing([] { SLMODE(); }, msgs), 0) << dtmax;
    EXPECT_TRUE(msgs.empty()) << dtmax;
    ASSERT_EQ(block_log().out_timen.size(), 9U) << dtmax;
    for (std::size_t k = 0; k < outputs_seen().size(); ++k) {
      const double t = block_log().out_timen[k];
      EXPECT_NEAR(t, 7.5 * static_cast<double>(k), 1.0e-12);
      const std::array<double, Chain::n> want = chain.exact(t);
      for (std::size_t i = 0; i < Chain::n; ++i)
        EXPECT_NEAR(outputs_seen()[k][i], want[i], 1.0e-10) << "DTMAX " << dtmax << " t " << t << " node " << i + 1;
    }
    // The step is 0.95 CSGMIN (node 2: C / G = 6 / 10) unless DTMAX cuts it.
    EXPECT_DOUBLE_EQ(GLOR.DTIMEI, 0.95 * 0.6);
    EXPECT_EQ(GLOR.TIMEO, 60.0);
    EXPECT_EQ(GLOR.TIMEM, 60.0);
    EXPECT_EQ(FLAGS(29), 1);
    EXPECT_EQ(FLAGS(36), 1);
  }
}

TEST(Modal, RejectedStepsRepeatWithoutTheVariablesBlockAndStayExact) {
  // A single node (one mode) cooling from 100 through 1 W/K, C = 10 J/K.
  build_cooling_node(100.0, 10.0, 1.0);
  record_outputs();
  GLOR.DTPMAX = 2.0;
  std::vector<Message> msgs;
  ASSERT_EQ(run_capturing([] { SLMODE(); }, msgs), 0);
  EXPECT_TRUE(msgs.empty());
  const std::vector<double>& accepted = block_log().v2_timen;
  ASSERT_GT(accepted.size(), 10U);
  // Variables 1: once at the start, once for the decomposition and once per
  // accepted step for its corrective load; never for a retry.
  EXPECT_EQ(block_log().v1_timem.size(), accepted.size() + 2);
  EXPECT_NEAR(gar_thermalnodetemps(1), 100.0 * std::exp(-1.0), 1.0e-12);
  // With CSGMIN 10 the first step (9.5) changes the node by about 61 K: it
  // is retried shorter until the change is within DTPMAX.
  EXPECT_LT(accepted[0], 0.5);
}

TEST(Modal, NodeWithoutCapacitanceBalancesItsNeighbours) {
  // 1 (C 100) -2- 2 (C 0) -2- 3 (boundary at 0): node 2 sits at half of node
  // 1, and node 1 sees 1 W/K to the boundary: T1 = 100 exp(-t / 100).
  NetworkSpec spec;
  spec.nodes = {{100.0, 100.0, 'D', 0.0}, {50.0, 0.0, 'D', 0.0}, {0.0, 0.0, 'B', 0.0}};
  spec.gl = {{1, 2, 2.0}, {2, 3, 2.0}};
  build_network(spec);
  register_logging_blocks();
  GLOR.TIMEND = 100.0;
  GLOR.OUTINT = 100.0;
  GLOR.DTMAX = 1.0;
  std::vector<Message> msgs;
  ASSERT_EQ(run_capturing([] { SLMODE(); }, msgs), 0);
  EXPECT_TRUE(msgs.empty());
  EXPECT_NEAR(gar_thermalnodetemps(2), 0.5 * gar_thermalnodetemps(1), 1.0e-9);
  EXPECT_NEAR(gar_thermalnodetemps(1), 100.0 * std::exp(-1.0), 0.4);
  EXPECT_EQ(GLOI.LOOPCT, 2);  // the second sweep finds the balance unchanged
}

// Radiation to absolute zero from 1000 K for 200 s: the error against the
// closed form Ta(t) = (Ta0^-3 + 3 sigma GR t / C)^(-1/3).
double radiation_error(double dtmax) {
  NetworkSpec spec;
  const double c = 100.0, gr = 1.0, ta0 = 1000.0, t_end = 200.0;
  spec.nodes = {{ta0 - kTabs, c, 'D', 0.0}, {-kTabs, 0.0, 'B', 0.0}};
  spec.gr = {{1, 2, gr}};
  build_network(spec);
  register_logging_blocks();
  GLOR.TIMEND = t_end;
  GLOR.OUTINT = t_end;
  GLOR.DTMAX = dtmax;
  std::vector<Message> msgs;
  EXPECT_EQ(run_capturing([] { SLMODE(); }, msgs), 0);
  const double exact = std::pow(std::pow(ta0, -3.0) + 3.0 * GLOR.STEFAN * gr * t_end / c, -1.0 / 3.0);
  return gar_thermalnodetemps(1) + kTabs - exact;
}

TEST(Modal, RadiationConvergesToTheClosedFormWithTheStep) {
  // The radiative conductance falls 50-fold: the corrective load carries
  // the change, with an error of first order in the step.
  const double coarse = radiation_error(0.2), fine = radiation_error(0.02);
  EXPECT_LT(std::abs(fine), 0.5);
  EXPECT_NEAR(coarse / fine, 10.0, 1.0);
}

TEST(Modal, CyclicAnalysisReachesThePeriodicSolution) {
  build_periodic();
  GLOR.DTMAX = 0.05;
  std::vector<Message> msgs;
  ASSERT_EQ(run_capturing([] { SOLCYC("SLMODE", 1.0e-4, 1.0e10, kPeriod, 200, " ", "NONE"); }, msgs), 0);
  EXPECT_NEAR(gar_thermalnodetemps(1), periodic(kPeriod), 1.0e-2);
  EXPECT_EQ(GLOR.TIMEO, 0.0);
}

struct MessageCase {
  const char* what;
  std::vector<NetNode> nodes;
  std::vector<NetConductor> gl;
  double dtmin;
  int nloop;
  int status;
  const char* text;
  const char* routine;
  int code;
};

// Shown by its name when a case fails.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.what; }

class ModalMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ModalMessages, PrintTheirTexts) {
  const MessageCase& c = GetParam();
  NetworkSpec spec;
  spec.nodes = c.nodes;
  spec.gl = c.gl;
  build_network(spec);
  register_logging_blocks();
  GLOR.DTMIN = c.dtmin;
  GLOI.NLOOP = c.nloop;
  GLOR.DTPMAX = 1.0e-3;
  std::vector<Message> msgs;
  EXPECT_EQ(run_capturing([] { SLMODE(); }, msgs), c.status);
  ASSERT_EQ(msgs.size(), 1U);
  EXPECT_EQ(msgs[0].text, printed(c.text));
  EXPECT_EQ(msgs[0].routine, c.routine);
  EXPECT_EQ(msgs[0].code, c.code);
  EXPECT_EQ(FLAGS(29), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModalMessages,
    ::testing::Values(
        MessageCase{"no capacitive diffusion node",
                    {{10.0, 0.0, 'D', 0.0}, {0.0, 0.0, 'B', 0.0}, {5.0, 7.0, 'B', 0.0}},
                    {{1, 2, 1.0}},
                    1.0e-6,
                    100,
                    1,
                    "SLMODE: Error copying conductance array to work space",
                    "S8SLVE",
                    2},
        MessageCase{"DTPMAX exceeded at the smallest step",
                    {{10.0, 4.0, 'D', 0.0}, {0.0, 0.0, 'B', 0.0}},
                    {{1, 2, 1.0}},
                    1.0,
                    100,
                    0,
                    "SLMODE: DTPMAX exceeded in more than 10% of time steps",
                    "S8SLVE",
                    7},
        // One sweep (NLOOP 0) leaves the node without capacitance short of
        // its balance with the falling node 1 in every step.
        MessageCase{"RELXCA exceeded in the sweeps",
                    {{10.0, 4.0, 'D', 0.0}, {0.0, 0.0, 'B', 0.0}, {5.0, 0.0, 'D', 0.0}},
                    {{1, 2, 1.0}, {1, 3, 1.0}, {2, 3, 1.0}},
                    1.0e-6,
                    0,
                    0,
                    "SLMODE: RELXCA exceeded in more than 10% of time steps",
                    "S8SLVE",
                    5}),
    CaseName{});

// The dense work of SLMODE, 3 N (N + 1) + 2 words of each core and about
// 4 N^2 words of memory, N^2 of them mapped beyond the cores, against the
// largest DYSTOR, the memory left and the address space left, with what an
// earlier decomposition of the run holds.
struct SizeCase {
  const char* what;
  std::int32_t nnode;
  std::int64_t next_real;
  platform::MemoryRoom room;
  std::int32_t held_nodes;  // the earlier decomposition's nodes, 0 for none
  std::string refusal;      // empty: the work can be had
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.what; }

const std::string kTooLarge = "SLMODE: Model too large for SLMODE@The modal solution of ";
const std::string kOthers =
    "@Its work grows as the square of the nodes: solve a model of this size with SLCRNC, SLFWBK, SLGEAR or SLGRDJ";
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

class ModalSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ModalSize, IsRefusedWithTheNeedInFull) {
  const SizeCase& c = GetParam();
  const thermal::ModalNeed held = c.held_nodes > 0 ? thermal::modal_need(c.held_nodes) : thermal::ModalNeed{};
  EXPECT_EQ(thermal::modal_size_refusal(c.nnode, c.next_real, c.room, held), c.refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModalSize,
    ::testing::Values(
        // 3 x 26754 x 26755 + 2 = 2147409812 words: the largest model a
        // 32-bit DYSTOR holds from word 1.
        SizeCase{"largest in a 32-bit DYSTOR", 26754, 1, {0, kNoLimit}, 0, ""},
        SizeCase{"one node more", 26755, 1, {0, kNoLimit}, 0,
                 kTooLarge + "26755 nodes needs a DYSTOR of 2147570342 words (3 x NNODE x (NNODE + 1) + 2 from the "
                             "next free word 1), more than the largest DYSTOR, 2147483647" +
                     kOthers},
        // 2147409812 + 73836 - 1 = 2147483647 fits; one word further does not.
        SizeCase{"from a later free word", 26754, 73836, {0, kNoLimit}, 0, ""},
        SizeCase{"one word later", 26754, 73837, {0, kNoLimit}, 0,
                 kTooLarge + "26754 nodes needs a DYSTOR of 2147483648 words (3 x NNODE x (NNODE + 1) + 2 from the "
                             "next free word 73837), more than the largest DYSTOR, 2147483647" +
                     kOthers},
        // 8 x (3 x 1000 x 1001 + 2 + 1000^2) = 32024016 bytes.
        SizeCase{"memory just enough", 1000, 1, {32024016, kNoLimit}, 0, ""},
        SizeCase{"memory one byte short", 1000, 1, {32024015, kNoLimit}, 0,
                 kTooLarge + "1000 nodes needs 32024016 bytes of memory (32.0 MB, about 4 x NNODE x NNODE words), "
                             "more than the 32024015 bytes (32.0 MB) available" +
                     kOthers},
        // A cycle after the first: the first decomposition's pages are the
        // process's own.
        SizeCase{"memory held from the decomposition before", 1000, 1, {1000, kNoLimit}, 1000, ""},
        SizeCase{"memory held from a smaller one", 1000, 1, {1000, kNoLimit}, 999,
                 kTooLarge + "1000 nodes needs 32024016 bytes of memory (32.0 MB, about 4 x NNODE x NNODE words), "
                             "more than the 31961024 bytes (32.0 MB) available" +
                     kOthers},
        SizeCase{"memory not known", 20000, 1, {0, kNoLimit}, 0, ""},
        // 8 x 1000^2 = 8000000 bytes mapped for the eigenvectors' work, and
        // 134221824 for the BLAS's buffer.
        SizeCase{"address space just enough", 1000, 1, {0, 142221824}, 0, ""},
        SizeCase{"address space one byte short", 1000, 1, {0, 142221823}, 0,
                 kTooLarge + "1000 nodes needs 142221824 bytes (142.2 MB) of address space beyond the dynamic cores "
                             "(NNODE x NNODE words for the eigenvectors and the BLAS's buffer), more than the "
                             "142221823 bytes (142.2 MB) its address-space limit leaves" +
                     kOthers},
        // The eigenvectors' work of the decomposition before is the
        // process's own; the BLAS's buffer is asked for again.
        SizeCase{"address space held from the decomposition before", 1000, 1, {0, 134221824}, 1000, ""},
        SizeCase{"address space held, the BLAS's buffer not", 1000, 1, {0, 134221823}, 1000,
                 kTooLarge + "1000 nodes needs 142221824 bytes (142.2 MB) of address space beyond the dynamic cores "
                             "(NNODE x NNODE words for the eigenvectors and the BLAS's buffer), more than the "
                             "142221823 bytes (142.2 MB) its address-space limit leaves" +
                     kOthers}),
    CaseName{});

// A decomposition of a gigabyte or more is announced, with what it takes;
// 8 x (3 x 5589 x 5590 + 2 + 5589^2) = 999715624 bytes is not.
struct NoteCase {
  const char* what;
  std::int32_t nnode;
  std::string note;
};
void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.what; }

class ModalNote : public ::testing::TestWithParam<NoteCase> {};

TEST_P(ModalNote, AnnouncesALargeDecomposition) {
  EXPECT_EQ(thermal::modal_decomposition_note(GetParam().nnode), GetParam().note);
}

const std::string kLarge = "SLMODE: Large modal decomposition@The modal solution of ";
const std::string kLargeTail =
    " of memory, and its decomposition time growing as the cube of the nodes: a model of this size runs sooner with "
    "SLCRNC, SLFWBK, SLGEAR or SLGRDJ";

INSTANTIATE_TEST_SUITE_P(
    Cases, ModalNote,
    ::testing::Values(NoteCase{"below a gigabyte", 5589, ""},
                      NoteCase{"a gigabyte", 5590,
                               kLarge + "5590 nodes takes 93761072 words of each dynamic core and 1000073376 bytes "
                                        "(1.0 GB)" +
                                   kLargeTail},
                      NoteCase{"the plate of 8000 nodes", 8001,
                               kLarge + "8001 nodes takes 192072008 words of each dynamic core and 2048704072 bytes "
                                        "(2.0 GB)" +
                                   kLargeTail}),
    CaseName{});

// A model too large for any DYSTOR ends the run before anything is taken or
// any block is called, with the refusal, not a shortage no DYSTOR can mend.
TEST(Modal, ModelTooLargeForAnyDystorEndsTheRunBeforeTheDecomposition) {
  NetworkSpec spec;
  spec.nodes.assign(26755, {20.0, 10.0, 'D', 0.0});
  spec.nodes.back() = {0.0, 0.0, 'B', 0.0};
  spec.gl = {{1, 26755, 1.0}};
  build_network(spec);
  register_logging_blocks();
  std::vector<Message> msgs;
  EXPECT_EQ(run_capturing([] { SLMODE(); }, msgs), 1);
  ASSERT_EQ(msgs.size(), 1U);
  EXPECT_EQ(msgs[0].severity, "FATAL ERROR");
  EXPECT_EQ(msgs[0].routine, "SLMODE");
  EXPECT_EQ(msgs[0].code, 7);
  EXPECT_EQ(msgs[0].text, printed(kalvir::thermal::modal_size_refusal(26755, 1, {})));
  EXPECT_NE(msgs[0].text.find("2147570342"), std::string::npos);
  EXPECT_TRUE(block_log().v1_timem.empty());
  EXPECT_EQ(FLAGS(29), 1);
  EXPECT_EQ(FLAGS(36), 1);
}

// Under an address-space limit that holds the dynamic cores but not the
// eigenvectors' work of a 1000-node chain and the BLAS's buffer (142 MB; an
// optimised BLAS that cannot map its buffer tries again for ever), SLMODE
// refuses before the decomposition (no variables 1 call), naming the need
// and the room; with room for them the same run ends normally. The limit is
// taken in a child process, 2, 100 or 256 MB above what it has mapped when
// SLMODE starts. (The address sanitizer maps its shadow memory beyond any
// such limit.)
TEST(Modal, AddressSpaceLimitRefusesTheDecompositionBeforeItStarts) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit cannot be simulated under the address sanitizer";
#endif
  constexpr int n = 1000;
  for (const std::uint64_t room : {std::uint64_t{2} << 20, std::uint64_t{100} << 20, std::uint64_t{256} << 20}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      NetworkSpec spec;
      spec.nodes.assign(n, {20.0, 10.0, 'D', 0.0});
      spec.nodes.back() = {0.0, 0.0, 'B', 0.0};
      for (int i = 1; i < n; ++i) spec.gl.push_back({i, i + 1, 1.0});
      spec.dystor = 3 * n * (n + 1) + 2;
      build_network(spec);
      register_logging_blocks();
      GLOR.TIMEND = 1.0;
      GLOR.OUTINT = 1.0;
      std::ifstream statm("/proc/self/statm");
      std::uint64_t pages = 0;
      statm >> pages;
      const rlim_t limit = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGE_SIZE)) + room;
      const rlimit as{limit, limit};
      if (setrlimit(RLIMIT_AS, &as) != 0) _exit(2);
      std::vector<Message> msgs;
      const int status = run_capturing([] { SLMODE(); }, msgs);
      const bool refused = status == 1 && msgs.size() == 1 && msgs[0].code == 7 &&
                           msgs[0].text.find("needs 142221824 bytes (142.2 MB) of address space") != std::string::npos &&
                           block_log().v1_timem.empty();
      _exit(room < thermal::modal_need(n).mapped_bytes + thermal::kBlasBufferBytes ? (refused ? 0 : 3)
                                                                                   : (status == 0 ? 0 : 4));
    }
    int w = 0;
    ASSERT_EQ(waitpid(child, &w, 0), child);
    ASSERT_TRUE(WIFEXITED(w)) << room;
    EXPECT_EQ(WEXITSTATUS(w), 0) << "room " << room << " bytes";
  }
}

// A DYSTOR too small for a small model: the shortage gives the words still
// needed by the formula, 3 N (N + 1) + 2 from word 1 less DYSTOR, and the
// DYSTOR to set, 3 N (N + 1) + 2.
TEST(Modal, ShortageGivesTheWordsTheFormulaNeedsAndTheDystorToSet) {
  for (const int n : {3, 40}) {
    NetworkSpec spec;
    spec.nodes.assign(static_cast<std::size_t>(n), {20.0, 10.0, 'D', 0.0});
    spec.nodes.back() = {0.0, 0.0, 'B', 0.0};
    for (int i = 1; i < n; ++i) spec.gl.push_back({i, i + 1, 1.0});
    spec.dystor = 30;
    build_network(spec);
    std::vector<Message> msgs;
    EXPECT_EQ(run_capturing([] { SLMODE(); }, msgs), 1) << n;
    ASSERT_EQ(msgs.size(), 1U) << n;
    const std::int64_t extra = 3LL * n * (n + 1) + 2 - 30;
    char field[24];
    std::snprintf(field, sizeof field, "%9lld", static_cast<long long>(extra));
    const std::string dystor = std::to_string(3LL * n * (n + 1) + 2);
    EXPECT_EQ(msgs[0].text, printed(thermal::modal_shortage_text(n, extra, 3LL * n * (n + 1) + 2)));
    EXPECT_EQ(msgs[0].text.rfind(printed(std::string("SLMODE: Insufficient work space@An extra ") + field +
                                         " words needed: set DYSTOR to " + dystor + " "),
                                 0),
              0U)
        << msgs[0].text;
    EXPECT_EQ(msgs[0].code, 6);
  }
}

}  // namespace modal_test
}  // namespace kalvir::test
