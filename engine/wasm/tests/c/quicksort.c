/* Quicksort of 10,000 * n pseudo-random integers, then a weighted sum of the order. */
#include "freestanding.h"

static int values[1000000];

static void quicksort(int* a, int lo, int hi) {
  while (lo < hi) {
    int pivot = a[lo + (hi - lo) / 2];
    int i = lo, j = hi;
    while (i <= j) {
      while (a[i] < pivot) ++i;
      while (a[j] > pivot) --j;
      if (i <= j) {
        int t = a[i];
        a[i] = a[j];
        a[j] = t;
        ++i;
        --j;
      }
    }
    /* The smaller side recursively, the larger in the loop. */
    if (j - lo < hi - i) {
      quicksort(a, lo, j);
      lo = i;
    } else {
      quicksort(a, i, hi);
      hi = j;
    }
  }
}

EXPORT int run(int n) {
  int count = 10000 * n;
  if (count > 1000000) count = 1000000;
  for (int i = 0; i < count; ++i) values[i] = (int)(lcg() % 2000001u) - 1000000;
  quicksort(values, 0, count - 1);
  u32 h = 0;
  for (int i = 0; i < count; ++i) {
    if (i && values[i - 1] > values[i]) return -1;
    h = h * 31u + (u32)values[i];
  }
  return (int)h;
}
