// Plugins written as a plugin author would: the protocol's two imports, a static buffer
// for the arguments and the result.

typedef unsigned int u32;

// Module and import names must match those the host defines in its linker, or the plugin cannot be
// instantiated.
__attribute__((import_module("morvane_env"),
               import_name("wasm_minimal_protocol_write_args_to_buffer"))) void
write_args(unsigned char* ptr);
__attribute__((import_module("morvane_env"),
               import_name("wasm_minimal_protocol_send_result_to_host"))) void
send_result(const unsigned char* ptr, u32 len);

// The compiler turns copying loops into these calls; there is no C library.
void* memcpy(void* dst, const void* src, unsigned long n) {
  unsigned char* d = dst;
  const unsigned char* s = src;
  while (n--) *d++ = *s++;
  return dst;
}
void* memset(void* dst, int c, unsigned long n) {
  unsigned char* d = dst;
  while (n--) *d++ = (unsigned char)c;
  return dst;
}

static unsigned char buffer[1 << 16];
static u32 counter;

// Sends the text without its terminating zero, which the host would otherwise take as part of the
// message.
static void send_text(const char* s) {
  u32 n = 0;
  while (s[n]) ++n;
  send_result((const unsigned char*)s, n);
}

__attribute__((export_name("hello"))) int hello(u32 len) {
  write_args(buffer);
  static const char greeting[] = "Hello from wasm, ";
  u32 n = sizeof greeting - 1;
  static unsigned char out[sizeof buffer + 32];
  for (u32 i = 0; i < n; ++i) out[i] = (unsigned char)greeting[i];
  for (u32 i = 0; i < len && i < sizeof buffer; ++i) out[n + i] = buffer[i];
  send_result(out, n + len);
  return 0;
}

// The length is checked before `write_args`, because the host writes the whole argument and does
// not know the buffer's size. A refusal surfaces as "plugin errored with: argument too long".
__attribute__((export_name("echo"))) int echo(u32 len) {
  if (len > sizeof buffer) {
    send_text("argument too long");
    return 1;
  }
  write_args(buffer);
  send_result(buffer, len);
  return 0;
}

// The host writes the arguments back to back, so the buffer already holds the result. The second
// test catches a sum that wraps: 0xffffffff + 2 gives 1, which is less than `a`.
__attribute__((export_name("concat"))) int concat(u32 a, u32 b) {
  if (a + b > sizeof buffer || a + b < a) {
    send_text("arguments too long");
    return 1;
  }
  write_args(buffer);
  send_result(buffer, a + b);
  return 0;
}

// The counter lives in linear memory, so a transition keeps it.
__attribute__((export_name("increment"))) int increment(void) {
  // Nothing is sent, so a successful call yields empty bytes.
  ++counter;
  return 0;
}

// Ten digits hold the largest u32, 4294967295. They come out lowest first, so 120 is stored as 0,
// 2, 1 and reversed below; the do loop gives "0" for zero.
__attribute__((export_name("get"))) int get(void) {
  unsigned char digits[10];
  u32 n = 0, v = counter;
  do {
    digits[n++] = (unsigned char)('0' + v % 10);
    v /= 10;
  } while (v);
  for (u32 i = 0; i < n; ++i) buffer[i] = digits[n - 1 - i];
  send_result(buffer, n);
  return 0;
}

// Returning 1 makes the host treat the sent bytes as an error message.
__attribute__((export_name("fail"))) int fail(u32 len) {
  write_args(buffer);
  static const char prefix[] = "no luck with ";
  u32 n = sizeof prefix - 1;
  static unsigned char out[sizeof buffer + 32];
  for (u32 i = 0; i < n; ++i) out[i] = (unsigned char)prefix[i];
  for (u32 i = 0; i < len && i < sizeof buffer; ++i) out[n + i] = buffer[i];
  send_result(out, n + len);
  return 1;
}

// The volatile counter keeps the loop from being optimised away; the function never returns by
// itself.
__attribute__((export_name("forever"))) int forever(void) {
  volatile u32 spin = 0;
  for (;;) ++spin;
}
