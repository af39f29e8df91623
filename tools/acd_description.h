// A small text description of an ACD file, for the kalvir_acd_write command.
//
// One statement per line, words separated by blanks, "#" starts a comment;
// every number is finite (no nan or inf). The statements before the first "submodel" describe the main model's
// group; "submodel NAME" opens a group inside the current one and "end"
// closes it.
//
//   case T                      analysisCaseType (0 to 4), once per group
//   times T1 T2 ...             the time axis (at least one time, none before
//                               the one before it), once per group. Two
//                               equal times make a step: up to that time the
//                               data follow the values of the first of the
//                               two, after it those of the second; a third
//                               equal time is refused (its values would never
//                               be read)
//   period P                    type 2: greater than 0 and at least TN - T1,
//                               once per group
//   arc S F E A                 type 3 (at least one): an orbital arc (start,
//                               startFirst, endFirst, endAll) with S <= F < E
//                               (its first orbit repeats through it) and
//                               A >= S; the arcs in time order, each starting
//                               at or after the endAll of the one before (a
//                               run maps a time through the first arc that has
//                               not ended). A run reads the times only from
//                               the first F to the last E: arcs that span less
//                               than half of "times" are refused (arc times in
//                               minutes against times in seconds, say), and
//                               times past the last E are told on standard
//                               error: a run reads none of them within the
//                               arcs, and only the last after the last A
//   wavebands L1 L2 ...         type 4: the band edges in metres, once per group
//   static NODE QA QE QR QS     one NodeList node with its four static fluxes;
//                               a node once per group, in a group of case
//                               type 1 to 4
//   albedo NODE V1 V2 ...       a time-dependent flux of one node, one value per
//   planet / remainder / solar  time point (same form); a node once per kind
//                               and group. A node may have a static line and
//                               time-dependent lines: each time-dependent kind
//                               replaces the static value of its kind at every
//                               step of a solution (the initial block still
//                               sees the static value), and the static values
//                               of the other kinds stay.
//   conductor PI NI PJ NJ V...  a radiative conductor from node NI of path PI to
//                               NJ of PJ ("-" for the group's own model): one
//                               value per time point, or for type 4 one value per
//                               band for each time point in turn; a conductor
//                               once per group (NI to NJ and NJ to NI are one)
//   curve NAME V1 V2 ...        an array of arrayType 2: the points x1 y1 x2
//                               y2 ... of a curve, abscissae not decreasing.
//                               It replaces the values of the model's array
//                               of that name in the same group (a real array;
//                               its last dimension follows the values, so a
//                               curve of dimensions (2, n) takes any number
//                               of points). A name that matches no array of
//                               the group's model, or an array it does not
//                               fit, fails the run.
//   table NAME D1 D2 X1.. Y1.. V11 V12 ... V21 ...
//                               a 2-D table: D1 and D2 breakpoints (not
//                               decreasing), then the values row by row; it
//                               replaces a table array (form 4) of that name
//                               A curve or table name comes once per group.
//   submodel NAME / end         a sub-model group: NAME is a sub-model path
//                               (SUB or SUB:DEEP) looked up below the
//                               sub-model of the group it stands in; its names
//                               match the model's sub-model names regardless
//                               of case (the names of kalvir_mdb_write's
//                               model and submodel lines, not their acd=
//                               names: both of a run's loaders find a group
//                               by these), and CURRENT (in any case) names that
//                               sub-model itself. A name the run could not
//                               read is refused: an empty name in the path
//                               (SUB:, :SUB, SUB::DEEP), CURRENT within a
//                               path, characters other than A to Z, a to z,
//                               digits and "_", more than 24 characters (the
//                               run reads a group's name, a conductor's path
//                               and both loaders' names one way,
//                               acds::read_group_name). A sub-model takes its data from one
//                               group: two groups that reach one sub-model
//                               are refused, naming both lines. They are SUB
//                               beside sub, CURRENT beside the group it
//                               stands in, and DEEP beside SUB/DEEP: the
//                               sub-models of a model have names that differ
//                               (kalvir_mdb_write holds them so), so wherever
//                               SUB/DEEP reaches one, DEEP reaches it too
//
// A run would keep only the last of two values given for one thing, so the
// things said to come once above are refused, naming both lines. The checks
// of times, periods, arcs and groups are the run's own (runtime/casedata/
// acd_rules.h), and a time in their messages is written in full. A heat flux
// given to a boundary node has no effect on it (a run says so). A
// description that is refused, or a file that cannot be written whole,
// leaves the output file as it was: kalvir_acd_write writes OUTPUT.part and
// renames it to OUTPUT only when it is complete.
#pragma once

#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/acd_writer.h"

namespace kalvir::acd {

// A description that cannot be read; what() names the line.
class DescriptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// NOTES, when given, receives what the description gives that a run would
// read little or never but that is no reason to refuse it ("line 4: ..."), for the
// command to tell on standard error.
ModelGroup read_description(std::istream& in, std::vector<std::string>* notes = nullptr);

}  // namespace kalvir::acd
