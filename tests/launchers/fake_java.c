// SPDX-License-Identifier: Apache-2.0
/* Stands in for java.exe in the test of scc.cmd: prints each argument it
   received on a line of its own, as the C runtime split them, and exits
   with status 3, which the launcher must hand on. */
#include <stdio.h>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) printf("[%s]\n", argv[i]);
  return 3;
}
