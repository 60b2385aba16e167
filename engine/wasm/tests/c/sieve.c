/* The primes below 100,000 * n: their count and sum. */
#include "freestanding.h"

/* Marks the multiples of each prime in a byte table, then mixes the count and sum into one result. */
static u8 composite[4000000];

EXPORT int run(int n) {
  u32 limit = 100000u * (u32)n;
  if (limit > sizeof composite) limit = sizeof composite;
  memset(composite, 0, limit);
  u32 count = 0, sum = 0;
  for (u32 i = 2; i < limit; ++i) {
    if (composite[i]) continue;
    ++count;
    sum += i;
    /* The square is 64-bit because 65537 * 65537 would wrap to 131073 in 32 bits. */
    for (u64 j = (u64)i * i; j < limit; j += i) composite[j] = 1;
  }
  return (int)(count * 2654435761u ^ sum);
}
