/*
 * Small C program with a macro, a wrapping counter, an escape and both comment styles.
 */
#include <stdio.h>
#define MAX(a, b) ((a) > (b) ? (a) : (b))

/* A counter that wraps. */
static unsigned count = 0;

int next(int step) {
  if (step < 0) return -1;
  // The result stays within 0 to 99: 99 plus 2 gives 1.
  count = (count + step) % 100u;
  return (int)count;
}

int main(void) {
  char name[] = "world\n";
  printf("%s %d\n", name, MAX(3, 4));
  return 0;  // done
}
