/* What the fixtures need without a C library: built for wasm32 with -nostdlib, the
   compiler may still emit calls to these. Natively the C library's are used. */
#ifndef FIXTURE_FREESTANDING_H
#define FIXTURE_FREESTANDING_H

typedef unsigned int u32;
typedef unsigned long long u64;
typedef unsigned char u8;

#ifdef __wasm__
#define EXPORT __attribute__((visibility("default")))
void* memcpy(void* d, const void* s, unsigned long n) {
  u8* dp = d;
  const u8* sp = s;
  while (n--) *dp++ = *sp++;
  return d;
}
void* memset(void* d, int c, unsigned long n) {
  u8* dp = d;
  while (n--) *dp++ = (u8)c;
  return d;
}
void* memmove(void* d, const void* s, unsigned long n) {
  u8* dp = d;
  const u8* sp = s;
  if (dp < sp) {
    while (n--) *dp++ = *sp++;
  } else {
    while (n--) dp[n] = sp[n];
  }
  return d;
}
#else
#include <string.h>
#define EXPORT
#endif

/* FNV-1a over bytes: what each fixture returns of its output. */
static u32 fnv(const u8* p, unsigned long n, u32 h) {
  while (n--) {
    h ^= *p++;
    h *= 16777619u;
  }
  return h;
}

static u32 lcg_state = 12345;
static u32 lcg(void) {
  lcg_state = lcg_state * 1103515245u + 12345u;
  return lcg_state >> 1;
}

#endif
