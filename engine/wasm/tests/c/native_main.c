/* The native build of a fixture: prints what run(n) returns as the interpreter does. */
#include <stdio.h>
#include <stdlib.h>

int run(int n);

int main(int argc, char** argv) {
  printf("i32:%d\n", run(argc > 1 ? atoi(argv[1]) : 1));
  return 0;
}
