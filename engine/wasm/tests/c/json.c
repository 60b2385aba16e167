/* A JSON formatter: a generated compact document of n records, indented by two spaces. */
#include "freestanding.h"

/* generate() writes random compact JSON into input through put(), format() makes one pass over it
   into output, and run() hashes that output mixed with its length. in_len and out_len are reset at
   the start of their stage, so generate() has to run before format(). The generator state is not
   reset, so a second run() in the same instance formats a different document. */
static char input[2000000];
static char output[6000000];
static u32 in_len, out_len;

static void put(char c) {
  if (in_len < sizeof input) input[in_len++] = c;
}
static void puts_(const char* s) {
  while (*s) put(*s++);
}
/* Digits come out lowest first, so they are buffered and written backwards. The do-while makes 0
   print as "0", and the ten digits of the largest u32 fit in buf. */
static void put_number(u32 v) {
  char buf[12];
  int k = 0;
  do {
    buf[k++] = (char)('0' + v % 10);
    v /= 10;
  } while (v);
  while (k) put(buf[--k]);
}

static void generate(int n) {
  static const char* names[] = {"alpha", "beta", "gamma \\\"quoted\\\"", "delta\\n", "ε"};
  in_len = 0;
  puts_("{\"records\":[");
  for (int i = 0; i < n; ++i) {
    if (i) put(',');
    puts_("{\"id\":");
    put_number((u32)i);
    puts_(",\"name\":\"");
    puts_(names[lcg() % 5]);
    puts_("\",\"tags\":[");
    int tags = (int)(lcg() % 4);
    for (int t = 0; t < tags; ++t) {
      if (t) put(',');
      put('"');
      put((char)('a' + lcg() % 26));
      put('"');
    }
    puts_("],\"score\":-");
    put_number(lcg() % 1000);
    puts_(".5,\"ok\":");
    puts_(lcg() % 2 ? "true" : "false");
    puts_(",\"empty\":{},\"none\":null}");
  }
  puts_("]}");
}

static void emit(char c) {
  if (out_len < sizeof output) output[out_len++] = c;
}
static void newline(int depth) {
  emit('\n');
  for (int i = 0; i < depth; ++i) {
    emit(' ');
    emit(' ');
  }
}

static void format(void) {
  int depth = 0;
  out_len = 0;
  for (u32 i = 0; i < in_len; ++i) {
    char c = input[i];
    if (c == '"') {
      emit(c);
      for (++i; i < in_len && input[i] != '"'; ++i) {
        emit(input[i]);
        /* Copies the escaped character along with its backslash, so the quote in \" does not end
           the string. */
        if (input[i] == '\\' && i + 1 < in_len) emit(input[++i]);
      }
      emit('"');
    } else if (c == '{' || c == '[') {
      emit(c);
      char close = c == '{' ? '}' : ']';
      /* Empty containers stay on one line as {} or [], and depth is left alone because the closing
         bracket is consumed here. */
      if (i + 1 < in_len && input[i + 1] == close) {
        emit(close);
        ++i;
      } else {
        newline(++depth);
      }
    } else if (c == '}' || c == ']') {
      newline(--depth);
      emit(c);
    } else if (c == ',') {
      emit(c);
      newline(depth);
    } else if (c == ':') {
      emit(':');
      emit(' ');
    } else {
      emit(c);
    }
  }
  emit('\n');
}

EXPORT int run(int n) {
  generate(n);
  format();
  return (int)(fnv((const u8*)output, out_len, 2166136261u) ^ out_len);
}
