#!/usr/bin/env python3
"""The time figures of the test programs' limits (KALVIR_TEST_SECONDS in
tests/CMakeLists.txt) from the reports of a run of the test command:

  KALVIR_TEST_TIMES=/tmp/times taskset -c 0,1 env KALVIR_JOBS=2 bash tools/setup.sh test
  python3 tools/test_times.py /tmp/times

Each test process of the run writes GoogleTest's JSON report under the
directory (tests/support/main/test_main.cpp), the plain pass's under
plain/, the sanitizer pass's under sanitized/. Prints, for each program,
the seconds of all its tests and of its longest, rounded up, each test in
the pass that ran it.
"""

import json
import math
import os
import sys


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    totals, longest = {}, {}
    for directory, _, files in os.walk(argv[1]):
        for name in files:
            if not name.startswith("test_") or not name.endswith(".json"):
                continue
            program = name[len("test_"):].split(".")[0]
            with open(os.path.join(directory, name), encoding="utf-8") as f:
                report = json.load(f)
            for suite in report.get("testsuites", []):
                for test in suite.get("testsuite", []):
                    seconds = float(test.get("time", "0s").rstrip("s"))
                    totals[program] = totals.get(program, 0.0) + seconds
                    longest[program] = max(longest.get(program, 0.0), seconds)
    if not totals:
        print(f"no test report under {argv[1]}", file=sys.stderr)
        return 1
    print("  # program     all  longest")
    for program in sorted(totals):
        print(f"  {program:<12} {math.ceil(totals[program]):>4} {math.ceil(longest[program]):>4}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
