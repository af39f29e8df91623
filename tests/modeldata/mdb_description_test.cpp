// The text description of MDB fixtures: statements that cannot be used are
// refused with their line, a description becomes the model it says, and the
// sample description, written and loaded by the program's loader, gives the
// directory and lists that follow from the model by hand. Also the sizes file
// that travels with the MDB file.
#include "tools/mdb_description.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>
#include <string>

#include "runtime/control/control_constants.h"
#include "runtime/control/flags.h"
#include "runtime/control/global_arrays.h"
#include "runtime/control/status.h"
#include "runtime/modeldata/array_interp.h"
#include "runtime/modeldata/user_constants.h"
#include "tests/support/mdb_fixtures.h"
#include "tests/support/test_support.h"

namespace kalvir::test {
namespace mdb_description_test {

mdbw::Model parse(const std::string& text) {
  std::istringstream in(text);
  return mdbw::read_description(in);
}

std::string parse_error(const std::string& text) {
  try {
    parse(text);
  } catch (const mdbw::DescriptionError& e) {
    return e.what();
  }
  return "(accepted)";
}

struct BadCase {
  const char* text;
  const char* error;  // the start of the message
};

const BadCase kBadDescriptions[] = {
    {"# nothing\n", "the description has no \"model\" statement"},
    {"# only a comment\nnode 1\n", "line 2: the first statement must be \"model\""},
    {"model M\nmodel N\n", "line 2: \"model\" must come first, and once"},
    {"model M\nnodes 1\n", "line 2: unknown statement \"nodes\""},
    {"model M\nnode one\n", "line 2: \"one\" is not a whole number (the node number)"},
    {"model M\nnode 1 T=nan\n", "line 2: \"nan\" is not a finite number (T)"},
    {"model M\nnode 1 T=1e999\n", "line 2: \"1e999\" is not a finite number (T)"},
    {"model M\nnode 1 Q=3\n", "line 2: unknown option \"Q\""},
    {"model M\nnode 1 T=1 T=2\n", "line 2: option \"T\" given twice"},
    {"model M\nnode 1 2\n", "line 2: \"2\" is one word too many"},
    {"model M\nnode 1 label=\"OPEN\n", "line 2: a quote is not closed"},
    {"model M\nnode 1 label=\"A LABEL OF MORE THAN 24 CHARS\"\n",
     "line 2: label \"A LABEL OF MORE THAN 24 CHARS\" is longer"},
    {"model M\nnode 1 status=DB\n", "line 2: status \"DB\" is longer than 1 characters"},
    {"model M\nnode 0\n", "line 2: node numbers are positive"},
    {"model M\nfluidnode 1 fluid=WATR\n", "line 2: unknown fluid \"WATR\" (AMMONIA, WATER, AIR, AIRW, R11,"},
    {"model M\nfluidnode 1 status=D\n", "line 2: fluid node status \"D\" is none of F, H, I, J, K, O, Q, R, S, U, V"},
    {"model M\nnode 5\n\nnode 3\n", "line 4: thermal node 3 does not follow 5"},
    {"model M\nnode 5\nfluidnode 5\n", "line 3: node 5 is already a node of this submodel"},
    {"model M\nsubmodel M\n", "line 2: submodel \"M\" is named twice"},
    // A run matches names regardless of case: SUB and sub would be one submodel.
    {"model M\nsubmodel SUB\nnode 1\nsubmodel A\nsubmodel sub level=2\n",
     "line 5: submodel \"sub\" is named twice: submodel \"SUB\" on line 2 has its name, and names match regardless of "
     "case"},
    {"model Panel\nsubmodel PANEL\n",
     "line 2: submodel \"PANEL\" is named twice: model \"Panel\" on line 1 has its name, and names match regardless "
     "of case"},
    {"model M\nsubmodel S level=2\n", "line 2: level 2 cannot follow level 0"},
    {"model M\nsubmodel S level=0\n", "line 2: level 0 cannot follow level 0"},
    {"model M.X\n", "line 1: the model name \"M.X\" must be one word of letters, digits and \"_\""},
    // Names make file names and stand in sub-model paths.
    {"model A/B\n", "line 1: the model name \"A/B\" must be one word of letters, digits and \"_\""},
    {"model M\nsubmodel S:T\n", "line 2: the submodel name \"S:T\" must be one word of letters, digits and \"_\""},
    {"model M\nnode 1\nnode 2\nGL 1 3 1.0\n", "line 4: there is no node M.3"},
    {"model M\nnode 1\nGL 1 S.3 1.0\n", "line 3: there is no submodel \"S\""},
    {"model M\nnode 1\nGL 1 .3 1.0\n", "line 3: the second node \".3\" names no submodel"},
    {"model M\nnode 1\nnode 2\nGL 1 -2 1.0\n", "line 4: node number -2 is negative"},
    {"model M\nnode 1\nnode 2\nGL 2 1 1.0\n", "line 4: GL pairs name the lower node number first"},
    // A conductor to itself, however its ends are written.
    {"model M\nnode 1\nnode 2\nGL 2 2 1.0\n", "line 4: GL joins node M.2 to itself; a conductor joins two different"},
    {"model M\nnode 1\nGR 1 M.1 1.0\n", "line 3: GR joins node M.1 to itself"},
    {"model M\nfluidnode 1\nGF 1 -1 1.0\n", "line 3: GF joins node M.1 to itself"},
    {"model M\nnode 1\nGL S.1 S.1 0.5\nsubmodel S\nnode 1\n", "line 3: GL joins node S.1 to itself"},
    {"model M\nnode 1\nnode 2\nnode 3\nGR 2 3 1\nGR 1 3 1\n", "line 6: GR pairs of a submodel come in the order"},
    {"model M\nnode 1\nsubmodel S\nnode 1\nGV 1 M.1 0.5\n", "line 5: GV conductors cannot join two submodels"},
    {"model M\nnode 1\nsubmodel S\nnode 1\nGF -1 M.1 0.5\n", "line 5: node numbers are negative only in a"},
    {"model M\nnode 1\nfluidnode 2\nGV 1 2 0.1\n", "line 4: node M.2 is a fluid node; a thermal node is needed"},
    {"model M\nnode 1\nfluidnode 2\nlink 1 2 0.1 GP=0\n", "line 4: node M.1 is a thermal node; a fluid node is needed"},
    {"model M\nfluidnode 1\nsubmodel S\nfluidnode 2\nlink 2 M.1 0.1 GP=0\n",
     "line 5: a link declared in submodel S reaches only that submodel and the ones after it; declare it in M"},
    {"model M\nnode 1\nfluidnode 2\ntie 1 2\n", "line 4: node M.2 is a fluid node; a thermal node is needed"},
    {"model M\nnode 1\ntie 1\n", "line 3: a tie needs at least one target"},
    {"model M\nnode 1\ntie 1 1\n", "line 3: node M.1 is already tied"},
    {"model M\nnode 1\nnode 2\nnode 3\ntie 1 2\ntie 1 3\n", "line 6: node M.1 is already tied"},
    {"model M\nnode 1\nnode 2\nnode 3\ntie 1 2\ntie 3 2\n", "line 6: node M.2 is already tied"},
    {"model M\nnode 1\nnode 2\nnode 3\ntie 1 2\ntie 2 3\n", "line 6: node M.2 is already tied"},
    {"model M\nnode 1\nalias X 7\n", "line 3: there is no node M.7"},
    {"model M\nreal B 1\nreal A 2\n", "line 3: constant \"A\" does not follow \"B\""},
    {"model M\ninteger A 1\ninteger A 2\n", "line 3: constant \"A\" does not follow \"A\""},
    {"model M\ninteger A 1.5\n", "line 2: \"1.5\" is not a whole number (the value)"},
    // One name, one user constant of a submodel: a case's CHANGE of the name
    // would reach the real one alone.
    {"model M\nreal A 1\ninteger A 2\n",
     "line 3: constant \"A\" is already a real constant of submodel M (line 2); one name is one user constant, of "
     "one kind"},
    {"model M\ninteger K 1\ncharacter K X\n", "line 3: constant \"K\" is already an integer constant of submodel M"},
    {"model M\nsubmodel S\ncharacter NOTE X\nreal NOTE 1\n",
     "line 4: constant \"NOTE\" is already a character constant of submodel S (line 3)"},
    {"model M\narray real T\n", "line 2: an ARRAY needs at least one value"},
    {"model M\narray text T 1\n", "line 2: the ARRAY type \"text\" is not real, integer or character"},
    {"model M\narray real T 1 2 3 dims=2x2\n", "line 2: the dimensions of ARRAY \"T\" do not hold its 3 values"},
    {"model M\narray real T 1 dims=1x1x1x1\n", "line 2: an ARRAY has at most three dimensions"},
    {"model M\narray real T 1 group=5\n", "line 2: ARRAY groups are 1 to 4"},
    {"model M\narray real T 1\narray integer T 2\n", "line 3: ARRAY \"T\" is named twice"},
    // Curves and tables: whole points, abscissae and breakpoints that do not
    // decrease, as many values as the dimensions say.
    {"model M\ncurve C 0 1 2\n", "line 2: curve \"C\" has 3 values; a curve holds x y pairs"},
    {"model M\ncurve C\n", "line 2: curve \"C\" needs at least one point"},
    {"model M\ncurve C 0 1 5 2 4 3\n", "line 2: the abscissae of curve \"C\" decrease: point 3 at 4 follows point 2 at 5"},
    {"model M\narray real C 0 1 5 2 4 3 dims=2x3\n",
     "line 2: the abscissae of curve \"C\" decrease: point 3 at 4 follows point 2 at 5"},
    {"model M\narray real C 1\ncurve C 0 1\n", "line 3: ARRAY \"C\" is named twice"},
    {"model M\ncurve C 0 1 group=0\n", "line 2: ARRAY groups are 1 to 4"},
    {"model M\ntable G 0 1 2 3\n", "line 2: a table needs dims=N or dims=N1xN2"},
    {"model M\ntable G 0 1 2 3 4 5 6 7 dims=2x2x2\n", "line 2: a table needs dims=N or dims=N1xN2"},
    {"model M\ntable G 0 1 2 dims=2\n", "line 2: table \"G\" needs 4 values, not 3"},
    {"model M\ntable G 1 0 5 6 dims=2\n", "line 2: the breakpoints of dimension 1 of table \"G\" decrease: 0 follows 1"},
    {"model M\ntable G 0 1 3 2 1 2 3 4 dims=2x2\n",
     "line 2: the breakpoints of dimension 2 of table \"G\" decrease: 2 follows 3"},
    {"model M\nattribute real QI\n", "line 2: attribute \"QI\" is named like a built-in entity"},
    {"model M\nattribute character GL\n", "line 2: attribute \"GL\" is named like a built-in entity"},
    {"model M\nattribute integer D\n", "line 2: attribute \"D\" is named like a built-in entity"},
    {"model M\ncontrol TIMEX 1\n", "line 2: unknown control constant \"TIMEX\""},
    // A character constant is the model program's to set (GLOC.QTRSOL = "NO").
    {"model M\ncontrol QTRSOL NO\n",
     "line 2: unknown control constant \"QTRSOL\" (the file holds the integer and real ones)"},
    {"model M\ncontrol TIMEND 1\ncontrol TIMEND 2\n", "line 3: control constant TIMEND is set twice"},
    {"model M\ncontrol NLOOP 2.5\n", "line 2: \"2.5\" is not a whole number (the value)"},
    {"model M\nnode 1\nnode 2\ntriangle 0.5\n", "line 4: a triangle goes with GV conductors"},
    {"model M\nnode 1\nnode 2\nGV 1 2 1\ntriangle 0.5 0.6\n", "line 5: the triangle of 2 thermal nodes holds 1 values"},
    {"model M dystor=0\n", "line 1: dystor must be at least 1"},
    {"model M dystor=2147483648\n", "line 1: dystor must be at most 2147483647"},
    {"model M\nnode 99999999999\n", "line 2: \"99999999999\" is not a whole number (the node number)"},
    {"model M\nnode 1\nGL 1 M.-2147483648 1\n", "line 3: node number -2147483648 is negative"},
    {"model M\nfluidnode 1\nfluidnode 2\nlink 1 2 0.1\n", "line 4: the link needs its fitting factor GP (its loss is "
     "m^2/(2 GP rho A^2): larger is less loss; GP=0 closes the link)"},
    {"model M\nfluidnode 1\nsubmodel S\nfluidnode 2\nlink M.1 2 0.1 status=I\n", "line 5: the link needs its "
     "fitting factor GP"},
};

TEST(MdbDescription, RefusesWhatCannotBeWrittenNamingTheLine) {
  for (const BadCase& c : kBadDescriptions) {
    const std::string error = parse_error(c.text);
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\ngave: " << error;
  }
}

TEST(MdbDescription, StatementsBecomeTheModelTheySay) {
  const mdbw::Model m = parse(
      "model TOP acd=TOPACD dystor=4000   # the main model\n"
      "node 1 T=10 C=2 QI=3 status=B label=\"NODE # ONE\"\n"
      "node 4\n"
      "fluidnode 7 fluid=AMMONIA P=1e5 FST=PH\n"
      "GL 1 4 0.5 act=I\n"
      "GF -4 7 0.25\n"
      "GR 4 MID.2 1e-3\n"
      "link 7 LOW.9 0.1 GP=2\n"
      "tie 1 MID.2 LOW.3\n"
      "character NOTE \"TWO WORDS\"\n"
      "array real CURVE 0 1 2 3 group=2\n"
      "control NODES 5\n"
      "control TIMEND 100\n"
      "control NLOOP 7\n"
      "submodel MID acd=MIDACD\n"
      "node 2\n"
      "submodel LOW level=2\n"
      "node 3\n"
      "fluidnode 9\n"
      "GL 3 MID.2 4\n");
  ASSERT_EQ(m.submodels.size(), 3u);
  EXPECT_EQ(m.name, "TOP");
  EXPECT_EQ(m.dystor, 4000);
  const mdbw::Submodel& top = m.submodels[0];
  EXPECT_EQ(top.acd_name, "TOPACD");
  EXPECT_EQ(top.level, 0);
  EXPECT_EQ(m.submodels[1].level, 1);
  EXPECT_EQ(m.submodels[2].level, 2);
  ASSERT_EQ(top.nodes.size(), 2u);
  EXPECT_EQ(top.nodes[0].label, "NODE # ONE");
  EXPECT_EQ(top.nodes[0].status, 'B');
  EXPECT_DOUBLE_EQ(top.nodes[0].QI, 3.0);
  EXPECT_EQ(top.nodes[1].status, 'D');
  ASSERT_EQ(top.fluid.size(), 1u);
  EXPECT_EQ(top.fluid[0].fluid, "AMMONIA");
  EXPECT_EQ(top.fluid[0].FST, "PH");
  ASSERT_EQ(top.gl.size(), 1u);
  EXPECT_EQ(top.gl[0].act, 'I');
  ASSERT_EQ(top.gf.size(), 1u);
  EXPECT_EQ(top.gf[0].n1, -4);
  // Inter-model ends as offsets from the declaring submodel.
  ASSERT_EQ(top.xgr.size(), 1u);
  EXPECT_EQ(top.xgr[0].end1.offset, 0);
  EXPECT_EQ(top.xgr[0].end2.offset, 1);
  EXPECT_EQ(top.xgr[0].end2.node, 2);
  ASSERT_EQ(m.submodels[2].xgl.size(), 1u);
  EXPECT_EQ(m.submodels[2].xgl[0].end2.offset, -1);
  ASSERT_EQ(top.xlinks.size(), 1u);
  EXPECT_EQ(top.xlinks[0].end2.offset, 2);
  EXPECT_DOUBLE_EQ(top.xlinks[0].gp, 2.0);
  // Ties name submodels by their number, from 1.
  ASSERT_EQ(m.ties.size(), 1u);
  EXPECT_EQ(m.ties[0].source, (std::array<std::int32_t, 2>{1, 1}));
  EXPECT_EQ(m.ties[0].targets, (std::vector<std::array<std::int32_t, 2>>{{2, 2}, {3, 3}}));
  EXPECT_EQ(top.char_constants.at(0).value, "TWO WORDS");
  EXPECT_EQ(top.arrays.names[1], (std::vector<std::string>{"CURVE"}));
  EXPECT_EQ(top.arrays.reals, (std::vector<double>{0, 1, 2, 3}));
  EXPECT_EQ(top.local_ints[0], 5);
  EXPECT_FALSE(top.local_ints[1].has_value());
  const auto slot = [](std::span<const std::string_view> names, std::string_view name) {
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  };
  EXPECT_EQ(m.glor.at(slot(glor_names(), "TIMEND")), 100.0);
  EXPECT_EQ(m.gloi.at(slot(gloi_names(), "NLOOP")), 7);
  // What is never set stays unset: the writer gives it the undefined marker.
  EXPECT_FALSE(m.glor.at(slot(glor_names(), "DTMAX")).has_value());
  EXPECT_FALSE(m.gloi.at(slot(gloi_names(), "WIDTH")).has_value());
}

// What a fluid node leaves out: FLA is undefined (the start-up makes it the
// circle of FD), PHI of humid air undefined (the start-up refuses it), every
// other value 0; a linked node without FF is noted once, naming its line.
TEST(MdbDescription, OmittedFluidValuesAndTheNoteOnWallRoughness) {
  std::istringstream in(
      "model M\n"
      "fluidnode 1 FD=0.01\n"
      "fluidnode 2 fluid=AIRW FLA=2e-4 FF=0\n"
      "fluidnode 3 fluid=AIRW PHI=0.4 FF=1e-5\n"
      "fluidnode 4 fluid=AIRW PHI=0\n"
      "link 1 S.5 0.1 GP=1\n"
      "link 1 2 0.1 GP=0\n"
      "link 2 3 0.1 GP=0.5\n"
      "submodel S\n"
      "fluidnode 5\n");
  std::vector<std::string> notes;
  const mdbw::Model m = mdbw::read_description(in, notes);
  const auto& f = m.submodels[0].fluid;
  ASSERT_EQ(f.size(), 4u);
  EXPECT_TRUE(SDUNDF(f[0].FLA));
  EXPECT_EQ(f[1].FLA, 2e-4);
  EXPECT_EQ(f[0].PHI, 0.0);  // water: PHI means nothing
  EXPECT_TRUE(SDUNDF(f[1].PHI));
  EXPECT_EQ(f[2].PHI, 0.4);
  EXPECT_EQ(f[3].PHI, 0.0);  // dry air, said so
  EXPECT_EQ(f[0].FF, 0.0);
  EXPECT_EQ(f[0].CMP, 0.0);
  EXPECT_TRUE(SDUNDF(m.submodels[1].fluid[0].FLA));
  // Node 1 (two links) is noted once, node 5 of S too; node 4 has no link.
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "line 2: fluid node M.1 has links but no wall roughness FF: its walls have no friction, the "
                       "links' fitting factors GP alone make the pressure loss (write FF=0 to say so)",
                       "line 10: fluid node S.5 has links but no wall roughness FF: its walls have no friction, the "
                       "links' fitting factors GP alone make the pressure loss (write FF=0 to say so)"}));
  // The reader without notes reads the same model.
  std::istringstream again("model M\nfluidnode 1\nfluidnode 2\nlink 1 2 0.1 GP=0.5\n");
  EXPECT_EQ(mdbw::read_description(again).submodels[0].links.at(0).gp, 0.5);
}

// What a description says twice, or says of a boundary node, that the run
// takes otherwise than a reader may think: a conductor pair given again
// (pasted, or declared from both sides of two submodels) is kept as
// parallel conductors and noted with its total, a link likewise; a GF pair
// in the other order is another conductor (it acts on its second node); a
// boundary node made a tie target is noted; the same constant name in two
// submodels is two constants (the one of submodel S, a status letter, is out
// of reach of a parameter case's path S:A, noted).
TEST(MdbDescription, PairsGivenAgainAndBoundaryTieTargetsAreNoted) {
  std::istringstream in(
      "model M\n"
      "node 1\n"
      "node 2\n"
      "node 3 status=B\n"
      "GL 1 3 2.0\n"
      "GL 1 3 2.0\n"
      "GR 1 2 0.1\n"
      "GR 1 2 0.1\n"
      "GR 1 2 0.1\n"
      "GF 1 2 0.5\n"
      "GF 2 1 0.5\n"
      "GL 2 S.1 1.5\n"
      "fluidnode 10 FF=0\n"
      "fluidnode 11 FF=0\n"
      "link 10 11 0.1 GP=1\n"
      "link 11 10 0.1 GP=1\n"
      "tie 1 3\n"
      "real A 1\n"
      "submodel S\n"
      "node 1\n"
      "GL M.2 1 1.5\n"
      "integer A 2\n");
  std::vector<std::string> notes;
  const mdbw::Model m = mdbw::read_description(in, notes);
  EXPECT_EQ(notes,
            (std::vector<std::string>{
                "line 6: GL M.1 M.3 is given again (first at line 5): the run takes the 2 as parallel conductors, 4 "
                "in all, and a parameter case's CHANGE of the pair sets each of them (a CHANGE to 2 makes 4); give "
                "a pair once unless you mean separate conductors",
                "line 8: GR M.1 M.2 is given again (first at line 7): the run takes the 2 as parallel conductors, 0.2 "
                "in all, and a parameter case's CHANGE of the pair sets each of them (a CHANGE to 0.1 makes 0.2), "
                "while an ACD conductor record of the pair sets only the first of them that the record's model "
                "declares, the others keeping their values (a record of 0.2 makes 0.3); give a pair once unless you "
                "mean separate conductors",
                "line 9: GR M.1 M.2 is given again (first at line 7): the run takes the 3 as parallel conductors, 0.3 "
                "in all, and a parameter case's CHANGE of the pair sets each of them (a CHANGE to 0.1 makes 0.3), "
                "while an ACD conductor record of the pair sets only the first of them that the record's model "
                "declares, the others keeping their values (a record of 0.3 makes 0.5); give a pair once unless you "
                "mean separate conductors",
                "line 21: GL M.2 S.1 is given again (first at line 12): the run takes the 2 as parallel conductors, 3 "
                "in all, and a parameter case's CHANGE of the pair sets each of them (a CHANGE to 1.5 makes 3); give "
                "a pair once unless you mean separate conductors",
                "line 16: link M.10 M.11 is given again (first at line 15): the run takes the 2 as parallel links, "
                "and a parameter case's change of the link reaches each of them; give a link once unless you mean "
                "separate links",
                "line 17: boundary node M.3 is a tie target: the tie makes it follow M.1 (its status becomes C), so "
                "it no longer holds its temperature and the tied nodes are no boundary; make M.3 the tie's source "
                "to keep them at its temperature",
                "line 19: submodel \"S\" is named like the entity S: in a parameter case S:K reads as the entity S "
                "of node K, so a case reaches the submodel's constants and arrays after GET S (CHANGE K = ...), not "
                "by their path"}));
  // Nothing is taken away: the run gets every conductor and link written.
  const mdbw::Submodel& top = m.submodels[0];
  EXPECT_EQ(top.gl.size(), 2u);
  EXPECT_EQ(top.gr.size(), 3u);
  EXPECT_EQ(top.gf.size(), 2u);
  EXPECT_EQ(top.xgl.size(), 1u);
  EXPECT_EQ(m.submodels[1].xgl.size(), 1u);
  EXPECT_EQ(top.links.size(), 2u);
  EXPECT_EQ(top.real_constants.size(), 1u);
  EXPECT_EQ(m.submodels[1].int_constants.size(), 1u);
}

// A node end names its submodel as a run names one, regardless of case; and
// what a parameter case would read as a node entity is noted: a constant
// named like an entity reference (R2, QI10, MASS3 with MASS an attribute),
// and a submodel named like an entity (A) that holds constants or arrays,
// whose path form A:K a case reads as the entity A of node K. Names that
// read as constants (K, T, TX1, SUB's constants) are not noted.
TEST(MdbDescription, NamesAsARunReadsThem) {
  std::istringstream in(
      "model M\n"
      "node 1\n"
      "GL 1 sub.1 2.0\n"
      "real K 1\n"
      "real MASS3 3\n"
      "real R2 1\n"
      "real T 2\n"
      "real TX1 2\n"
      "integer QI10 4\n"
      "attribute real MASS\n"
      "submodel SUB\n"
      "node 1\n"
      "real K 1\n"
      "submodel A\n"
      "node 1\n"
      "character KA \"X\"\n"
      "submodel T\n"
      "node 1\n");
  std::vector<std::string> notes;
  const mdbw::Model m = mdbw::read_description(in, notes);
  ASSERT_EQ(m.submodels[0].xgl.size(), 1u) << "sub.1 is node 1 of SUB";
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "line 5: constant \"MASS3\" reads in a parameter case as the entity MASS of node 3"
                       ": a CHANGE or SCALE of MASS3 reaches that entity, never the constant; a name that is not an "
                       "entity name followed by digits is in reach",
                       "line 9: constant \"QI10\" reads in a parameter case as the entity QI of node 10"
                       ": a CHANGE or SCALE of QI10 reaches that entity, never the constant; a name that is not an "
                       "entity name followed by digits is in reach",
                       "line 6: constant \"R2\" reads in a parameter case as the entity R of node 2"
                       ": a CHANGE or SCALE of R2 reaches that entity, never the constant; a name that is not an "
                       "entity name followed by digits is in reach",
                       "line 14: submodel \"A\" is named like the entity A: in a parameter case A:K reads as the "
                       "entity A of node K, so a case reaches the submodel's constants and arrays after GET A (CHANGE "
                       "K = ...), not by their path"}));
}

// The start-up makes a fluid node's volume its flow area times its length:
// a VOL given otherwise is noted with the volume the run will take; one
// that agrees to rounding is not.
TEST(MdbDescription, VolumeThatTheStartUpReplacesIsNoted) {
  std::istringstream in(
      "model M\n"
      "fluidnode 1 FLA=1e-4 FL=0.5 VOL=5e-5\n"
      "fluidnode 2 FLA=1e-4 FL=0.5 VOL=6.35e-5\n"
      "fluidnode 3 FD=0.01 FL=2 VOL=2e-4\n"
      "fluidnode 4 FD=0.01 FL=2 VOL=1.5707963e-4\n"
      "fluidnode 5 FLA=1e-4 FL=0.5\n");
  std::vector<std::string> notes;
  mdbw::read_description(in, notes);
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "line 3: fluid node M.2 has VOL=6.35e-05, which the start-up replaces by FLA x FL = 5e-05: "
                       "give FLA and FL for the volume meant",
                       "line 4: fluid node M.3 has VOL=0.0002, which the start-up replaces by FLA x FL = 0.00015708 "
                       "(FLA the circle of FD): give FLA and FL for the volume meant"}));
}

std::vector<std::int32_t> dir_column(std::int32_t m) {
  std::vector<std::int32_t> v;
  for (int r = 1; r <= 18; ++r) v.push_back(gar_modeldirectory(r, m));
  return v;
}

// The sample of tools/examples: PANEL (thermal nodes 1, 2, 3 and fluid node
// 50) and LOOP below it (thermal 10, 20, 30 and fluid 101, 102).
TEST(MdbDescription, TheSampleLoadsIntoTheListsItDescribes) {
  std::ifstream in(KALVIR_SOURCE_DIR "/tools/examples/two_submodels.mdbtxt");
  ASSERT_TRUE(in);
  const mdbw::Model m = mdbw::read_description(in);
  TempDir dir;
  const LoadOutcome r = load_model(m, dir);
  ASSERT_EQ(r.status, 0) << r.printed;
  ASSERT_EQ(r.ierr, 0) << r.printed;

  EXPECT_EQ(FLAGS(flagw::NSUB), 2);
  EXPECT_EQ(FLAGS(flagw::NNODE), 6);
  EXPECT_EQ(FLAGS(flagw::NF), 3);
  // Level and subtree size, then where each submodel's thermal nodes
  // (row 3) and fluid nodes (row 16) start.
  const auto panel = dir_column(1), loop = dir_column(2);
  EXPECT_EQ((std::vector<std::int32_t>{panel[0], panel[1], panel[2], panel[15]}),
            (std::vector<std::int32_t>{0, 2, 0, 0}));
  EXPECT_EQ((std::vector<std::int32_t>{loop[0], loop[1], loop[2], loop[15]}), (std::vector<std::int32_t>{1, 1, 3, 1}));
  EXPECT_EQ(words(gar_thermalnodenums.span(), 1, 6), (std::vector<std::int32_t>{1, 2, 3, 10, 20, 30}));

  // Linear conductors by global number: 1 = PANEL (1,2), 2 = PANEL's
  // inter-model one from node 2 to LOOP.20, 3 = LOOP (10,20), 4 = LOOP
  // (20,101). Radiative: 1, 2 the explicit (1,3), (2,3); 3-5 the triangle
  // (1,2), (1,3), (2,3). Inter-model entries lead; the triangle follows
  // the explicit pairs.
  EXPECT_EQ(thermal_entries(1), (std::vector<Entry>{{1, 2, 1}, {2, 3, 1}, {2, 2, 3}, {2, 3, 4}}));
  EXPECT_EQ(thermal_entries(2), (std::vector<Entry>{{1, 5, 2}, {1, 1, 1}, {2, 3, 2}, {2, 1, 3}, {2, 3, 5}}));
  EXPECT_EQ(thermal_entries(3), (std::vector<Entry>{{2, 1, 1}, {2, 2, 2}, {2, 1, 4}, {2, 2, 5}}));
  // LOOP.20 meets node 2 across the models, LOOP.10 and fluid node 101
  // (index NNODE + 2).
  EXPECT_EQ(thermal_entries(5), (std::vector<Entry>{{1, 2, 2}, {1, 4, 3}, {1, 8, 4}}));
  // The record form holds the same entries.
  for (std::int32_t node = 1; node <= 5; ++node) EXPECT_EQ(record_entries(node), thermal_entries(node)) << node;

  // The tie: LOOP.30 (index 6) follows PANEL.2.
  EXPECT_EQ(words(gar_pcsthermalold.span(), FLAGS(24) - 4, 5), (std::vector<std::int32_t>{5, 1, 2, 1, 6}));

  // Mass-flow links: PANEL's two inter-model links (50 to LOOP.101, LOOP.102
  // to 50) come first, then LOOP's own (101, 102); fluid indices 50 -> 1,
  // 101 -> 2, 102 -> 3.
  EXPECT_EQ(FLAGS(flagw::NM), 3);
  EXPECT_EQ(words(gar_massflowlinkcondnodepairs.span(), 1, 6), (std::vector<std::int32_t>{1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(fluid_entries(1), (std::vector<Entry>{{1, 2, 1}, {1, 3, 2}}));
  // Fluid node 101 is wetted by LOOP.20 (linear conductor 4).
  const auto wetted = fluid_entries(2);
  EXPECT_NE(std::find(wetted.begin(), wetted.end(), Entry{2, 5, 4}), wetted.end());
  EXPECT_EQ(gar_fluidnodefluidtypes(2), padded("WATER", 24));
}

// A curve and tables of the description, loaded by the program's loader and
// read by name, interpolate as their points and breakpoints give it by hand.
TEST(MdbDescription, CurvesAndTablesInterpolateAsTheirPointsGiveIt) {
  const mdbw::Model m = parse(
      "model M\nnode 1\nsubmodel S\nnode 1\n"
      "curve LOAD 0 10 10 20 20 40\n"
      "table GAIN 0 10 30 1 3 7 dims=3\n"
      "table MAP 0 10 0 1 2 1 2 3 11 12 13 dims=2x3\n");
  TempDir dir;
  const LoadOutcome r = load_model(m, dir);
  ASSERT_EQ(r.status, 0) << r.printed;
  ASSERT_EQ(r.ierr, 0) << r.printed;
  const std::int32_t load = user_array("LOAD", 2), gain = user_array("GAIN", 2), map = user_array("MAP", 2);
  EXPECT_EQ((std::vector<std::int32_t>{load, gain, map}), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(INTRP1(15.0, load, 1), 30.0);
  EXPECT_EQ(INTRP1(5.0, load, 1), 15.0);
  // (0, 1), (10, 3), (30, 7): at 20, halfway from 3 to 7.
  EXPECT_EQ(INTRP1(20.0, gain, 1), 5.0);
  EXPECT_EQ(INTRP1(2.5, gain, 1), 1.5);
  // Rows (1, 2, 3) at x = 0 and (11, 12, 13) at x = 10 over y = 0, 1, 2:
  // value = 1 + x + y.
  EXPECT_DOUBLE_EQ(INTRP2(2.5, 0.5, map, 1), 4.0);
  EXPECT_DOUBLE_EQ(INTRP2(7.5, 1.25, map, 1), 9.75);
}

TEST(MdbSizesFile, CarriesTheModelNameAndEveryWord) {
  const mdbw::Model m = parse("model SIZES\nnode 1\nnode 2\nGL 1 2 1\n");
  const mdbw::Sizes sizes = mdbw::model_sizes(m);
  std::istringstream in(mdbw::sizes_file_text(m.name, sizes));
  const mdbw::SizesFile back = mdbw::read_sizes_file(in);
  EXPECT_EQ(back.model_name, "SIZES");
  EXPECT_EQ(back.sizes.flags, sizes.flags);
  EXPECT_EQ(back.sizes.sprsiz, sizes.sprsiz);
}

// The writer and the sizes-file reader share one DYSTOR bound: every
// dystor= the writer takes is read back, and one past it is refused by both.
TEST(MdbSizesFile, EveryDystorTheWriterTakesIsReadBack) {
  for (const std::int64_t dystor : {std::int64_t{1}, std::int64_t{10'000'001}, std::int64_t{mdbw::kMaxDystor}}) {
    const mdbw::Model m = parse("model BIG dystor=" + std::to_string(dystor) + "\nnode 1\nnode 2\nGL 1 2 1\n");
    const mdbw::Sizes sizes = mdbw::model_sizes(m);
    EXPECT_EQ(sizes.flags[27], dystor);
    std::istringstream in(mdbw::sizes_file_text(m.name, sizes));
    std::string error;
    try {
      EXPECT_EQ(mdbw::read_sizes_file(in).sizes.flags, sizes.flags) << dystor;
    } catch (const mdbw::DescriptionError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, "") << dystor;
  }
  std::string flags = "FLAGS 1";
  for (int k = 2; k <= 41; ++k) flags += k == 28 ? ",2147483648" : ",1";
  std::istringstream past("MODEL A\n" + flags + "\nSPRSIZ 1,3,0,0,0\n");
  try {
    mdbw::read_sizes_file(past);
    ADD_FAILURE() << "a DYSTOR past 32 bits was read";
  } catch (const mdbw::DescriptionError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("line 2: FLAGS word 28 is not a whole number", 0), 0u) << e.what();
  }
}

// The default DYSTOR holds the load and every thermal routine under the
// cyclic analysis: SOLCYC's 2 N + 2 NF + 1 words below SLGEAR's and
// SLGRDJ's 13 N + 1, and SLMODE's 3 N (N + 1) + 2 while that is small.
struct DefaultDystorCase {
  const char* what;
  std::int64_t load, nnode, nf, expected;
};
void PrintTo(const DefaultDystorCase& c, std::ostream* os) { *os << c.what; }

class MdbDefaultDystor : public ::testing::TestWithParam<DefaultDystorCase> {};

TEST_P(MdbDefaultDystor, CoversTheLoadAndEveryRoutine) {
  const DefaultDystorCase& c = GetParam();
  EXPECT_EQ(mdbw::default_dystor(c.load, c.nnode, c.nf), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MdbDefaultDystor,
    ::testing::Values(
        // The plate of 128,001 nodes: its load needs 1,662,796 words, 218
        // short of 13 N + 1 before SOLCYC's words are counted.
        DefaultDystorCase{"the largest plate", 1'662'796, 128'001, 0, 15 * 128'001 + 2 + 1'000},
        // 3 x 100 x 101 + 2 + 2 x 100 + 2 x 5 + 1 = 30513.
        DefaultDystorCase{"a small model with SLMODE", 4'000, 100, 5, 30'513 + 1'000},
        // 3 x 1825 x 1826 + 2 = 9997352 is covered; 1826 nodes are not.
        DefaultDystorCase{"largest SLMODE covered", 0, 1'825, 0, 9'997'352 + 2 * 1'825 + 1 + 1'000},
        DefaultDystorCase{"SLMODE beyond the default", 0, 1'826, 0, 15 * 1'826 + 2 + 1'000},
        DefaultDystorCase{"a load larger than every routine", 50'000, 10, 0, 51'000},
        DefaultDystorCase{"within 32 bits", 0, 200'000'000, 0, mdbw::kMaxDystor}),
    CaseName{});

TEST(MdbSizesFile, RefusesASpoiltFileNamingTheLine) {
  std::string flags40 = "FLAGS 1";
  for (int k = 2; k <= 40; ++k) flags40 += ",1";
  const std::string flags41 = flags40 + ",1";
  const BadCase cases[] = {
      {"MODEL A\nSPRSIZ 1,3,0,0,0\n", "the sizes file needs MODEL, FLAGS and SPRSIZ lines"},
      {"MODEL A\nSIZES 1\n", "line 2: unknown line \"SIZES\""},
      {"MODEL A\nMODEL B\n", "line 2: \"MODEL\" given twice"},
      {"MODEL\n", "line 1: expected \"MODEL\" and one word"},
      {"MODEL A B\n", "line 1: expected \"MODEL\" and one word"},
      {"SPRSIZ 1,3,0,0\n", "line 1: SPRSIZ has 4 words, not 5"},
      {"SPRSIZ 1,3,0,0,0,0\n", "line 1: SPRSIZ has more than 5 words"},
      {"SPRSIZ 1,-3,0,0,0\n", "line 1: SPRSIZ word 2 is not a whole number from 0 to 10000000"},
      {"SPRSIZ 1,,0,0,0\n", "line 1: SPRSIZ word 2 is not a whole number"},
      {"SPRSIZ 1,3,0,0,99999999\n", "line 1: SPRSIZ word 5 is not a whole number"},
  };
  for (const BadCase& c : cases) {
    std::istringstream in(c.text);
    std::string error = "(accepted)";
    try {
      mdbw::read_sizes_file(in);
    } catch (const mdbw::DescriptionError& e) {
      error = e.what();
    }
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\ngave: " << error;
  }
  std::istringstream short_flags("MODEL A\n" + flags40 + "\nSPRSIZ 1,3,0,0,0\n");
  EXPECT_THROW(mdbw::read_sizes_file(short_flags), mdbw::DescriptionError);
  std::istringstream full("MODEL A\n" + flags41 + "\nSPRSIZ 1,3,0,0,0\n");
  EXPECT_EQ(mdbw::read_sizes_file(full).sizes.flags[40], 1);
  // A sizes file that is not there is refused the same way.
  EXPECT_THROW(mdbw::read_sizes_file(std::string("no such directory/A.flags")), mdbw::DescriptionError);
}


// Spoilt copies of the sample (lines dropped, doubled or swapped, characters
// changed): the reader refuses each with its line or gives a model that the
// loader takes whole; none reaches the loader to fail there, except for the
// dynamic core the description itself sizes too small.
TEST(MdbDescription, SpoiltSamplesAreRefusedOrLoad) {
  std::ifstream in(KALVIR_SOURCE_DIR "/tools/examples/two_submodels.mdbtxt");
  ASSERT_TRUE(in);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::mt19937 random(20261210);
  const auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  const std::string alphabet = " .=\"#-+0123456789eAXSLOP";
  int refused = 0, loaded = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> v = lines;
    const std::size_t a = pick(v.size()), b = pick(v.size());
    switch (round % 4) {
      case 0:
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(a));
        break;
      case 1:
        v.insert(v.begin() + static_cast<std::ptrdiff_t>(a), v[b]);
        break;
      case 2:
        std::swap(v[a], v[b]);
        break;
      default:
        if (!v[a].empty()) v[a][pick(v[a].size())] = alphabet[pick(alphabet.size())];
        break;
    }
    std::string text;
    for (const auto& l : v) text += l + "\n";
    mdbw::Model m;
    try {
      m = parse(text);
    } catch (const mdbw::DescriptionError& e) {
      const std::string what = e.what();
      EXPECT_TRUE(what.rfind("line ", 0) == 0 || what == "the description has no \"model\" statement") << what;
      ++refused;
      continue;
    }
    ++loaded;
    TempDir dir;
    const LoadOutcome r = load_model(m, dir);
    if (r.status != 0 && joined_frames(r.printed).find("Insufficient dynamic storage") != std::string::npos) continue;
    ASSERT_EQ(r.status, 0) << text << r.printed;
    ASSERT_EQ(r.ierr, 0) << text << r.printed;
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(loaded, 0);
}

}  // namespace mdb_description_test
}  // namespace kalvir::test
