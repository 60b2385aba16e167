/* SHA-256 of a generated message, n times over growing prefixes. */
#include "freestanding.h"

/* Hashes messages held in memory and folds each digest into one running FNV value, which run()
   returns. sha256() feeds whole 64-byte blocks straight from the message to block(), then pads the
   remainder in a local buffer and feeds that too. block() updates the eight state words in place,
   so blocks must go through it in message order. */
static const u32 K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

/* n must stay within 1 to 31, since a shift by 32 is undefined. x is evaluated twice. */
#define ROR(x, n) (((x) >> (n)) | ((x) << (32 - (n))))

/* Reads 64 bytes as big-endian words, expands them to 64 and runs the rounds on copies of the
   state. The copies are added back at the end, which chains this block to the ones before it. */
static void block(u32 h[8], const u8* p) {
  u32 w[64];
  for (int i = 0; i < 16; ++i)
    w[i] = (u32)p[4 * i] << 24 | (u32)p[4 * i + 1] << 16 | (u32)p[4 * i + 2] << 8 | p[4 * i + 3];
  for (int i = 16; i < 64; ++i) {
    u32 s0 = ROR(w[i - 15], 7) ^ ROR(w[i - 15], 18) ^ (w[i - 15] >> 3);
    u32 s1 = ROR(w[i - 2], 17) ^ ROR(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  u32 a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
  for (int i = 0; i < 64; ++i) {
    u32 t1 = hh + (ROR(e, 6) ^ ROR(e, 11) ^ ROR(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
    u32 t2 = (ROR(a, 2) ^ ROR(a, 13) ^ ROR(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    /* The shift runs from hh down to a so that each variable is read before it is overwritten; t1
       and t2 already hold what the old values contributed. */
    hh = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
}

static void sha256(const u8* msg, u32 len, u8 out[32]) {
  u32 h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  u32 i = 0;
  for (; i + 64 <= len; i += 64) block(h, msg + i);
  u8 tail[128];
  u32 rest = len - i;
  memcpy(tail, msg + i, rest);
  tail[rest] = 0x80;
  /* Padding needs one 0x80 byte and eight length bytes. With rest = 55 that makes exactly 64; with
     rest = 56 it makes 65, so a second block is used. */
  u32 total = rest + 9 <= 64 ? 64 : 128;
  memset(tail + rest + 1, 0, total - rest - 1);
  /* The bit count is widened before multiplying and stored big-endian in the last eight bytes:
     "abc" gives 24 in tail[63]. */
  u64 bits = (u64)len * 8;
  for (int k = 0; k < 8; ++k) tail[total - 1 - k] = (u8)(bits >> (8 * k));
  block(h, tail);
  if (total == 128) block(h, tail + 64);
  for (int k = 0; k < 8; ++k) {
    out[4 * k] = (u8)(h[k] >> 24);
    out[4 * k + 1] = (u8)(h[k] >> 16);
    out[4 * k + 2] = (u8)(h[k] >> 8);
    out[4 * k + 3] = (u8)h[k];
  }
}

static u8 message[65536];

EXPORT int run(int n) {
  for (u32 i = 0; i < sizeof message; ++i) message[i] = (u8)(lcg() >> 7);
  u32 hash = 2166136261u;
  u8 digest[32];
  /* "abc" first: its digest is well known (ba7816bf...). */
  sha256((const u8*)"abc", 3, digest);
  hash = fnv(digest, 32, hash);
  for (int r = 0; r < n; ++r) {
    /* % binds tighter than -, so the lengths run 65536, 65475, 65414 and so on, and never drop
       below 61441. */
    sha256(message, sizeof message - (u32)r * 61 % 4096, digest);
    hash = fnv(digest, 32, hash);
  }
  return (int)hash;
}
