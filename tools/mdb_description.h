// Text forms of an MDB fixture: the model description that the
// kalvir_mdb_write command reads, and the sizes file that it writes beside the
// MDB file for kalvir_mdb_show (a model program carries those words itself).
//
// The description has one statement per line, words separated by blanks; "#"
// starts a comment; a word may be quoted ("SOLAR PANEL") to hold blanks or a
// "#". Optional values are written NAME=VALUE anywhere on the line. A number
// written "U" is the undefined marker (2147483647 for an integer, a double
// whose first word holds it for a real). The first
// statement is "model", which also opens the main model; every "submodel"
// opens the next submodel in the pre-order of the model tree, and the other
// statements belong to the submodel opened last.
//
//   model NAME [acd=NAME] [dystor=N]       NAME (also a submodel's): one word
//                                          of letters, digits and "_". Names
//                                          match regardless of case, as a run
//                                          matches a submodel path (SUB, sub
//                                          and Sub are one submodel, in a
//                                          node end, a parameter case and an
//                                          ACD group alike), so the model and
//                                          its submodels have names that
//                                          differ otherwise: two that match
//                                          are refused, naming both lines
//   submodel NAME [level=L] [acd=NAME]     level 1 by default. acd= gives
//                                          the second name list of the MDB
//                                          file (record 4; NAME when not
//                                          given): an ACD group is found by
//                                          NAME, not by it
//   node N [T= C= QA= QE= QI= QS= QR= A= ALP= EPS= QAI= QEI= QSI= FX= FY= FZ=]
//        [status=D] [label=TEXT]           a thermal node. A label selects
//                                          every node whose label holds it
//                                          in a parameter case, a heater or
//                                          a node group: two thermal (or two
//                                          fluid) nodes of one label are
//                                          noted
//   fluidnode N [fluid=WATER] [status=F] [label=TEXT] [FRG=TEXT] [FST=P&T]
//        (fluid: a built-in fluid name, AMMONIA, WATER, AIR, ...; status:
//        a fluid-node letter F, H, I, J, K, O, Q, R, S, U or V; FST: the two
//        quantities that give the state, P&T, P&FE, P&VQ or T&VQ, either
//        order, blanks ignored)
//        [A= FD= FL= P= FE= T= FF= FQ= FM= FH= FR= FX= FY= FZ=
//         VQ= FLA= VOL= PHI= FW= CMP= VDT=]
//        (FD and FL in metres: a node whose FD is more than 10 times its FL,
//        as a diameter given in millimetres makes it, is noted;
//        omitted values are 0, but FLA, which is undefined: the start-up
//        makes it the circle of FD; and PHI of a humid-air (AIRW) node,
//        undefined too: the start-up refuses such a node. FF omitted on a
//        node with links is 0, no wall friction, and is noted; a VOL other
//        than FLA x FL, which the start-up puts in its place, is noted)
//   GL END1 END2 VALUE [act=A]             also GR, GF and GV; a pair given
//                                          twice (a pasted line, or a
//                                          conductor between two submodels
//                                          declared from both sides) is two
//                                          parallel conductors: the run adds
//                                          them, and a parameter case's
//                                          CHANGE sets each one, so the pair
//                                          takes twice the value given. Each
//                                          pair given again is noted (a GF
//                                          pair in the same order only: it
//                                          acts on its second node)
//   triangle V1 V2 ...                     radiative values of the view-factor
//                                          triangle (pairs of the thermal nodes
//                                          in order: (1,2) (1,3) ... (2,3) ...)
//   link END1 END2 FLOW GP=K [status=A]    a mass-flow link: first flow (kg/s,
//                                          positive from END1 to END2) and
//                                          fitting factor, which must be given
//                                          (loss m^2/(2 K rho A^2); 0 closes
//                                          the link); a pair of fluid nodes
//                                          given a second link has two
//                                          parallel links, noted
//   tie SOURCE TARGET ...                  a node tie group of the model (a
//                                          thermal node is in one group,
//                                          once); a target follows its source
//                                          with the status C, so a boundary
//                                          node made a target no longer holds
//                                          its temperature (noted): make it
//                                          the source instead
//   alias NAME NODE
//   real NAME VALUE / integer NAME VALUE / character NAME TEXT
//                                          a user constant; a name is one
//                                          constant of its submodel, of one
//                                          kind. A parameter case reads a
//                                          name that is an entity name and
//                                          digits (R2, QI10) as that entity
//                                          of a node, and SUB:NAME as the
//                                          entity SUB of node NAME when SUB
//                                          is an entity name (A, T, ...): such
//                                          names are noted (a case reaches
//                                          the constants of a submodel A after
//                                          GET A, a constant R2 never)
//   array real NAME V1 V2 ... [group=1] [dims=N1xN2[xN3]]
//   array integer NAME V1 V2 ...           an ARRAY (also integer and
//   array character NAME T1 T2 ...         character), one-dimensional unless
//                                          dims gives one to three dimensions
//                                          whose product is the number of
//                                          values; groups 1 to 4. A real one
//                                          of dims=2xN is a curve (below)
//   curve NAME X1 Y1 X2 Y2 ... [group=1]   a curve: a real ARRAY of
//                                          dimensions (2, n) holding n points,
//                                          abscissae not decreasing (an equal
//                                          one makes a step), as INTRP1,
//                                          INTCY1 and CNDFN1 read it
//   table NAME X1 .. XN V1 .. VN dims=N    a table ARRAY (form 4) of one
//   table NAME X1 .. XN1 Y1 .. YN2 V11 .. V1N2 V21 .. dims=N1xN2
//                                          variable (INTRP1) or of two
//                                          (INTRP2): the breakpoints of each
//                                          dimension, not decreasing, then
//                                          the values, row j for breakpoint j
//                                          of the first dimension
//   attribute real NAME                    a user-defined node attribute of the
//                                          model (also integer, character);
//                                          every node holds 0 or blanks
//   control NAME VALUE                     a control constant (NODES and
//                                          NODESM belong to the submodel, the
//                                          others to the model); the ones never
//                                          set carry the undefined marker
//
// A node END is a user node number of the submodel (GF ends may be negative)
// or SUBMODEL.NUMBER: a conductor or link with such an end joins two
// submodels (a link only with the declaring submodel and the ones after it,
// whose ends the load resolves as it reads them). Node numbers ascend within a submodel; the pairs of each
// conductor kind come in the order of their first node, and a GL, GR or GV
// pair of two thermal nodes names the lower number first; user constants and
// aliases come in ascending order of name.
//
// The sizes file holds "MODEL NAME" and the FLAGS and SPRSIZ lines of
// describe_sizes().
#pragma once

#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/mdb_writer.h"

namespace kalvir::mdbw {

// A description or sizes file that cannot be read; what() names the line.
class DescriptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Model read_description(std::istream& in);
// The same, with NOTES: what the description leaves to a default, or makes
// of a line that reads like a slip, that the reader should hear of, one text
// each, opening with its line ("line 7: fluid node M.20 has links but no
// wall roughness FF: ...", "line 9: GL M.1 M.3 is given again ...").
Model read_description(std::istream& in, std::vector<std::string>& notes);

struct SizesFile {
  std::string model_name;
  Sizes sizes;
};
std::string sizes_file_text(const std::string& model_name, const Sizes& sizes);
SizesFile read_sizes_file(std::istream& in);
// The sizes file at PATH; one that cannot be opened is a DescriptionError too.
SizesFile read_sizes_file(const std::string& path);

}  // namespace kalvir::mdbw
