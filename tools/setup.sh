#!/usr/bin/env bash
# One entry point for a fresh Debian machine:
#   bash tools/setup.sh run    install what is missing, build, run the sample model
#   bash tools/setup.sh test   install what is missing, build, run every test once:
#                              most under AddressSanitizer + UBSan, the few listed
#                              below (plain_only_suites, unsanitizable_tests) plainly
# KALVIR_JOBS=N limits the parallel build and test jobs of both to N.
# KALVIR_OPENBLAS=1 lets the OpenBLAS it installs become the machine's default
# BLAS and LAPACK; otherwise the default stays as it was (README.md).
# KALVIR_TEST_TIMES=DIR makes `test` write each test's time under DIR, from
# which tools/test_times.py gives the test programs' time figures.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Parallel build and test jobs: KALVIR_JOBS when set, else every processor.
jobs=${KALVIR_JOBS:-$(nproc 2>/dev/null || echo 2)}
packages=(g++ cmake ninja-build pkg-config libhdf5-dev zlib1g-dev liblapack-dev libopenblas-serial-dev libsuitesparse-dev
          hdf5-tools libgtest-dev libgmock-dev libbenchmark-dev python3-h5py lld)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
}

# The machine's default BLAS and LAPACK (Debian's alternatives) are the
# user's choice: installing libopenblas-serial-dev makes OpenBLAS the default
# of every program, so what was chosen before is put back afterwards, unless
# KALVIR_OPENBLAS=1 asks for OpenBLAS as the machine's default too. The
# project links OpenBLAS by its own path either way (README.md).
blas_selections() {  # "name mode value" of each BLAS and LAPACK link
  update-alternatives --get-selections 2>/dev/null | grep -E '^lib(blas|lapack)[.]so' || true
}

keep_machine_blas() {  # keep_machine_blas <blas_selections before the install>
  [ "${KALVIR_OPENBLAS:-}" = 1 ] && return 0
  local sudo="" name value before
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  while read -r name _ value; do
    before=$(awk -v name="$name" '$1 == name { print $3 }' <<<"$1")
    # A link the install made anew: the reference library, which installing
    # it alone would have chosen.
    [ -n "$before" ] || before=$(update-alternatives --list "$name" | grep -v openblas | head -n 1 || true)
    if [ -n "$before" ] && [ "$before" != "$value" ]; then
      echo "keeping the machine's $name: $before"
      $sudo update-alternatives --set "$name" "$before" >/dev/null
    fi
  done < <(blas_selections)
}

build_targets() {  # build_targets <dir> "<target>..." [cmake args...]
  local dir=$1 targets=$2
  shift 2
  cmake -S "$here" -B "$dir" -G Ninja "$@" >/dev/null
  # shellcheck disable=SC2086 # one argument per target
  cmake --build "$dir" -j "$jobs" --target $targets
}

run_sample() {
  # The model program, the tool that writes its inputs and the tool commands
  # for input files: the tests are not needed to run the sample.
  cmake -S "$here" -B "$here/build" -G Ninja -DKALVIR_TESTS=OFF >/dev/null
  cmake --build "$here/build" -j "$jobs" --target orvik_testbed_01 orvik_sample_inputs \
    kalvir_mdb_write kalvir_mdb_show kalvir_acd_write kalvir_fluid_property
  local rundir="$here/build/run"
  mkdir -p "$rundir"
  if [ -x "$here/build/orvik_sample_inputs" ]; then
    "$here/build/orvik_sample_inputs" "$rundir"
  fi
  cd "$rundir"
  local status=0
  "$here/build/orvik_testbed_01" >ORVIK_TESTBED_01.out || status=$?
  echo "run finished with exit status $status; outputs are in $rundir:"
  echo "  ORVIK_TESTBED_01.out  printed output (node tables, messages)"
  echo "  ORVIK_TE.MON          progress monitor"
  echo "  ORVIK_TE.TRA          trace file (messages when TRACE = 1)"
  echo "  *.TMD                 result files (HDF5)"
  return "$status"
}

cpu_file=$(mktemp)
trap 'rm -f "$cpu_file"' EXIT
children_cpu() {  # CPU seconds (user + system) of the finished child processes so far
  times >"$cpu_file"  # not in a pipe: a subshell would count its own children
  awk 'NR == 2 {
    n = split($0, t, " ")
    for (i = 1; i <= n; i++) { split(t[i], p, "m"); s += p[1] * 60 + p[2] }
    printf "%d\n", s }' "$cpu_file"
}

phase() {  # phase <name> <command...>: runs the command and reports its wall and CPU time
  local name=$1 start=$SECONDS cpu_before cpu_after
  children_cpu >"$cpu_file.before"
  shift
  "$@"
  children_cpu >"$cpu_file.after"
  read -r cpu_before <"$cpu_file.before"
  read -r cpu_after <"$cpu_file.after"
  rm -f "$cpu_file.before" "$cpu_file.after"
  echo "== $name: $((SECONDS - start)) s, CPU $((cpu_after - cpu_before)) s"
}

# Each test runs in one of the two passes. The sanitizer pass runs every
# test but those below, so that every code path runs under the sanitizers;
# the plain pass runs only those below, built without the sanitizers.
#
# Suites that run the same code again at length: under the sanitizers the
# sample model program runs once end to end; the comparisons that run it
# again with every solution routine and parameter case, minutes each there,
# run plainly. Their code paths run under the sanitizers in the in-process
# tests. The boiling rings that run for hundreds of seconds against the
# lumped model (a minute plain) are left out too, with the guide's ring
# table (run only on request): shorter rings run the same code under the
# sanitizers. So is the sweep of a filling disk over a parameter run's case
# files (the same run at each size, a page apart): the failure rows of the
# output tests take each of its paths once under the sanitizers.
plain_only_suites=(SampleGear SampleModal SampleForwardBackward SampleResultFile RingAgainstLumpedModel RingTable
                   CaseFilesFullDisk RunProgram.AParameterCase RunProgram.ParameterCases)
# Tests that skip themselves under the address sanitizer, whose shadow memory
# defeats the address-space limit they set or the failed allocation they
# provoke (each says so where it skips), each by its suite and name.
unsanitizable_tests=(GlobalArrays.UnobtainableMemoryEndsTheRunWithTheLimitText
                     RunChecksMemory.AWorkSpaceTheLoadCannotHaveEndsTheRunWithTheLimitText
                     Modal.AddressSpaceLimitRefusesTheDecompositionBeforeItStarts)
# GoogleTest's pattern of a name above: a suite's tests, or a test with its
# parameters.
name_pattern() {  # name_pattern <Suite or Suite.Test>
  if [[ $1 == *.* ]]; then echo "$1*"; else echo "$1.*"; fi
}

# GoogleTest's filter for the tests above, each a suite or a test, with or
# without a parameterised instantiation's prefix ("Cases/RingTable.x/water").
plain_filter() {
  local name pattern filter=""
  for name in "${plain_only_suites[@]}" "${unsanitizable_tests[@]}"; do
    pattern=$(name_pattern "$name")
    filter+="$pattern:*/$pattern:"
  done
  echo "${filter%:}"
}

# The test sources (below tests/) that define or instantiate the suites of
# the tests above, separated by ";": the plain pass builds its test programs
# from these only (KALVIR_TEST_SOURCES, tests/CMakeLists.txt), and
# check_pass_split makes sure that they hold every test it is to run.
plain_sources() {
  local name suite
  for name in "${plain_only_suites[@]}" "${unsanitizable_tests[@]}"; do
    suite=${name%%.*}
    grep -rlE --include='*_test.cpp' "^(TEST(_F|_P)?\($suite,|INSTANTIATE_TEST_SUITE_P\([A-Za-z0-9_]+, *$suite,)" \
      "$here/tests" || true
  done | sed "s|^$here/tests/||" | sort -u | paste -sd ';' -
}

# "Suite.Name" of each test whose body skips under the address sanitizer (a
# __SANITIZE_ADDRESS__ condition between its TEST line and the "}" that
# closes it), or "outside file:line" for a condition in no test's body,
# which names no test this script could place.
asan_skipping_tests() {
  local file
  while read -r file; do
    awk -v file="${file#"$here"/}" '
      /^TEST(_F|_P)?\(/ { head = $0; suite = ""; test = "" }
      head != "" {
        if (head != $0) head = head " " $0
        if (head ~ /\)/) {
          sub(/^TEST(_F|_P)?\( */, "", head)
          split(head, part, /[ ,)]+/)
          suite = part[1]; test = part[2]; head = ""
        }
      }
      /^}/ { suite = "" }
      /__SANITIZE_ADDRESS__/ {
        if (suite != "") print suite "." test
        else print "outside " file ":" FNR
      }' "$file"
  done < <(grep -rl --include='*.cpp' --include='*.h' __SANITIZE_ADDRESS__ "$here/tests")
}

# Each test that skips under the address sanitizer must be named in
# unsanitizable_tests, or it would run in neither pass; a name there that no
# such test has is out of date.
check_plain_lists() {
  local name found=() status=0
  while read -r name; do
    if [[ $name == "outside "* ]]; then
      echo "${name#outside }: the address sanitizer's condition is outside a test's body: put it in each test that skips" >&2
      status=1
    elif [[ " ${unsanitizable_tests[*]} " != *" $name "* ]]; then
      echo "$name skips under the address sanitizer: list it in unsanitizable_tests (tools/setup.sh)" >&2
      status=1
    fi
    found+=("$name")
  done < <(asan_skipping_tests)
  for name in "${unsanitizable_tests[@]}"; do
    if [[ " ${found[*]} " != *" $name "* ]]; then
      echo "$name is listed in unsanitizable_tests (tools/setup.sh) but no such test skips under the address sanitizer" >&2
      status=1
    fi
  done
  return $status
}

# The full names ("Cases/Suite.Test/water") of the tests that the plain
# pass's filter takes from the given test programs.
plain_tests_in() {  # plain_tests_in <program>...
  local program line suite
  for program in "$@"; do
    suite=""
    while IFS= read -r line; do
      if [[ $line != " "* ]]; then
        suite=${line%%[[:space:]]*}
      else
        line=${line#  }
        echo "$suite${line%%[[:space:]]*}"
      fi
    done < <(ASAN_OPTIONS=detect_leaks=0 GTEST_FILTER= "$program" --gtest_list_tests --gtest_filter="$(plain_filter)")
  done
}

# Whether a name of the lists above takes one of the given full test names.
takes_a_test() {  # takes_a_test <name> <full names, one a line>
  local pattern line
  pattern=$(name_pattern "$1")
  while read -r line; do
    # shellcheck disable=SC2053 # GoogleTest's pattern, matched as a glob
    [[ $line == $pattern || $line == */$pattern ]] && return 0
  done <<<"$2"
  return 1
}

# After both builds: every test that the plain filter takes from the
# sanitizer build's programs (built whole) is in the plain pass's programs
# (built from plain_sources), and each name of the lists takes a test;
# otherwise a test would run in neither pass, or a name is out of date.
check_pass_split() {  # check_pass_split <sanitizer build directory> <plain pass's program>...
  local whole=$1 plain sanitized name status=0
  shift
  plain=$(plain_tests_in "$@" | sort -u)
  sanitized=$(plain_tests_in "$whole"/tests/test_* | sort -u)
  while read -r name; do
    [ -n "$name" ] || continue
    echo "$name is left to the plain pass, whose programs do not hold it: make plain_sources (tools/setup.sh) find its source" >&2
    status=1
  done < <(comm -13 <(echo "$plain") <(echo "$sanitized"))
  for name in "${plain_only_suites[@]}" "${unsanitizable_tests[@]}"; do
    if ! takes_a_test "$name" "$sanitized"; then
      echo "$name is listed for the plain pass (tools/setup.sh) but names no test" >&2
      status=1
    fi
  done
  return $status
}

# KALVIR_TEST_TIMES=DIR: the directory where a pass's test processes write
# their tests' times (tools/test_times.py), made here; nothing when unset.
test_times() {  # test_times <pass>
  [ -n "${KALVIR_TEST_TIMES:-}" ] || return 0
  mkdir -p "$KALVIR_TEST_TIMES/$1"
  (cd "$KALVIR_TEST_TIMES/$1" && pwd)
}

run_tests() {
  # No debug information: nothing reads it here, and it costs a fifth of the
  # compile time of the tests. The code is that of the default build.
  # Nothing here rebuilds after an edit, so each test program's sources
  # compile as one unit, and each runtime folder's: a unit parses the
  # GoogleTest, standard and library headers once (README.md, the tests).
  local unity="-DKALVIR_TEST_UNITY_BATCH=1000 -DKALVIR_UNITY_FOLDERS=ON"
  # The tests on, whatever `run` left in the build tree's cache; each test
  # program runs as a few processes (shards) rather than one per test.
  local tests="-DKALVIR_TESTS=ON -DKALVIR_TEST_SHARDS=6"
  # lld links a model program five times faster than the system's linker;
  # there are some thirty, each with HDF5, SuiteSparse and OpenBLAS inside.
  local linker=-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld
  check_plain_lists
  # The plain pass: its test programs, built from the sources of its tests
  # only, and what the installation tests (plain only: they build and
  # install, and run nothing) install. Its programs run only the tests
  # above; the installation tests and the checks of the sources run whole,
  # here only.
  local checks="^(Layering|UnityFolders|ExternalModelProject)[.]"
  local sources programs="" selected=$checks name built=()
  sources=$(plain_sources)
  for name in $(tr ';' '\n' <<<"$sources" | cut -d/ -f1 | sort -u); do
    programs+=" test_$name"
    selected+="|^test_$name[.]"
    built+=("$here/build/tests/test_$name")
  done
  phase "plain build" build_targets "$here/build" "$programs kalvir_runtime kalvir_tools kalvir_acd_write kalvir_mdb_write kalvir_mdb_show kalvir_fluid_property" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g0 -DNDEBUG" $tests "-DKALVIR_TEST_SOURCES=$sources" $unity "$linker"
  GTEST_FILTER=$(plain_filter) KALVIR_TEST_TIMES=$(test_times plain) phase "plain tests" ctest --test-dir "$here/build" -j "$jobs" --output-on-failure -R "$selected"
  # Without the kernels' clones for newer processors, so that the code every
  # processor can run is tested too. Only what the tests run is built: not
  # the sample's method variants, whose comparisons run plainly, nor the
  # tool commands and the sample's input writer.
  # Position-dependent programs spare each sanitized process the relocation
  # of its 80 MB.
  local sanitized="-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -no-pie"
  phase "sanitizer build" build_targets "$here/build-sanitize" kalvir_tests -DCMAKE_BUILD_TYPE=Debug -DKALVIR_SANITIZE=ON \
    -DKALVIR_TARGET_CLONES=OFF -DKALVIR_SAMPLE_VARIANTS=OFF $tests -DKALVIR_TEST_SOURCES= $unity "$sanitized"
  check_pass_split "$here/build-sanitize" "${built[@]}"
  GTEST_FILTER="-$(plain_filter)" KALVIR_TEST_TIMES=$(test_times sanitized) ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1 \
    UBSAN_OPTIONS=print_stacktrace=1 \
    phase "sanitizer tests" ctest --test-dir "$here/build-sanitize" -j "$jobs" --output-on-failure -E "$checks"
}

blas_before=$(blas_selections)
install_missing
keep_machine_blas "$blas_before"
case "${1:-}" in
  run) run_sample ;;
  test) run_tests ;;
  *) echo "usage: bash tools/setup.sh run|test" >&2; exit 2 ;;
esac
