// STATST on a conductor at a tied node, on a model the real loader read: the
// load joins the tie into its source, so the conductor is found from the
// tied node's end and not from the other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/control/control_constants.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/status.h"
#include "runtime/modeldata/model_tree.h"
#include "runtime/modeldata/node_groups.h"
#include "tests/support/mdb_fixtures.h"
#include "tests/support/model_fixture.h"

namespace tied_conductor_status_test {

namespace mdbw = kalvir::mdbw;
using kalvir::test::tnode;

// Nodes 1-6; GL 1 (1-2), GL 2 (4-5); node 5 tied to node 6.
mdbw::Model tied_model() {
  mdbw::Model m;
  m.name = "TIEMODEL";
  mdbw::Submodel main;
  main.name = "TIEMODEL";
  for (int n = 1; n <= 6; ++n) main.nodes.push_back(tnode(n, 10.0 * n));
  main.gl = {{1, 2, 0.5}, {4, 5, 0.7}};
  m.submodels = {main};
  m.ties = {{{1, 6}, {{1, 5}}}};
  return m;
}

TEST(TiedConductorStatus, NamedFromTheTiedNodesEndOnly) {
  kalvir::test::TempDir dir;
  const kalvir::test::LoadOutcome r = kalvir::test::load_model(tied_model(), dir);
  ASSERT_EQ(r.status, 0) << r.printed;
  ASSERT_EQ(r.ierr, 0) << r.printed;
  kalvir::model_tree_reset_for_tests();
  Lschnd_clear_cache();
  GLOI.MODEL = 1;
  ASSERT_EQ(gar_thermalnodestatuses(5)[0], 'C');

  stat_setstatst(0);
  std::vector<kalvir::test::Message> msgs =
      kalvir::test::capture_messages([] { STATST("GL(4,5)", "OFF"); });
  ASSERT_EQ(msgs.size(), 1U);
  EXPECT_EQ(msgs[0].text, "Conductor not found");
  EXPECT_EQ(gar_linearcondacts(2)[0], 'A');
  EXPECT_EQ(stat_getstatst(), 0);

  msgs = kalvir::test::capture_messages([] { STATST("GL(5,4)", "OFF"); });
  EXPECT_TRUE(msgs.empty());
  EXPECT_EQ(gar_linearcondacts(2)[0], 'I');
  EXPECT_EQ(stat_getstatst(), 1);
  stat_setstatst(0);
}

}  // namespace tied_conductor_status_test
