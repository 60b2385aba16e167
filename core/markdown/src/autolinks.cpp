#include "autolinks.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "quarnel/util/bytes16.hpp"
#include "chars.hpp"

namespace quarnel::markdown::detail {

namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

bool boundary_char(char c) {
  return is_whitespace(c) || c == '*' || c == '_' || c == '~' || c == '(';
}

// A domain of alphanumeric, "_" and "-" segments joined by "."; no "_" in the last two
// segments. Returns its length, 0 when invalid.
std::size_t valid_domain(std::string_view s, std::size_t i, bool need_dot) {
  std::size_t start = i;
  std::size_t dots = 0;
  bool underscore_last = false, underscore_prev = false;
  std::size_t seg = i;
  while (i < s.size()) {
    char c = s[i];
    if (c == '.') {
      if (i == seg) break;
      // A period must be followed by a segment character to count.
      if (i + 1 >= s.size() || !(is_alnum(s[i + 1]) || s[i + 1] == '_' || s[i + 1] == '-' ||
                                 static_cast<unsigned char>(s[i + 1]) >= 0x80))
        break;
      ++dots;
      underscore_prev = underscore_last;
      underscore_last = false;
      seg = i + 1;
    } else if (c == '_') {
      underscore_last = true;
    } else if (!(is_alnum(c) || c == '-' || static_cast<unsigned char>(c) >= 0x80)) {
      break;
    }
    ++i;
  }
  if (i == start || i == seg) return 0;
  if (need_dot && dots == 0) return 0;
  if (underscore_last || underscore_prev) return 0;
  return i - start;
}

// Trailing punctuation, unbalanced ")" and a trailing entity-like "&x;" are not part of
// the link.
std::size_t trim_path(std::string_view s, std::size_t start, std::size_t end) {
  std::size_t open = 0, close = 0;
  for (std::size_t k = start; k < end; ++k) {
    if (s[k] == '(')
      ++open;
    else if (s[k] == ')')
      ++close;
  }
  for (;;) {
    if (end <= start) return end;
    char c = s[end - 1];
    if (c == '?' || c == '!' || c == '.' || c == ',' || c == ':' || c == '*' || c == '_' ||
        c == '~' || c == '\'' || c == '"') {
      --end;
      continue;
    }
    if (c == ')') {
      if (close > open) {
        --close;
        --end;
        continue;
      }
      return end;
    }
    if (c == ';') {
      std::size_t k = end - 1;
      while (k > start && is_alnum(s[k - 1])) --k;
      if (k > start && k < end - 1 && s[k - 1] == '&') {
        for (std::size_t x = k - 1; x < end; ++x) {
          if (s[x] == '(')
            --open;
          else if (s[x] == ')')
            --close;
        }
        end = k - 1;
        continue;
      }
      return end;
    }
    return end;
  }
}

struct Found {
  std::size_t start, end;
  int kind;  // 0 www, 1 url, 2 email, 3 address with its own scheme
};

// Only these bytes can begin a link ("@" is found first and the address read back from it).
constexpr auto kLinkStart = [] {
  std::array<bool, 256> t{};
  t['w'] = t['h'] = t['f'] = t['@'] = true;
  return t;
}();

// Whether a link's trigger sits at s[k]: an "@", the "." of "www." or the ":" of "://".
inline bool link_trigger(std::string_view s, std::size_t from, std::size_t k) {
  const char c = s[k];
  if (c == '@') return true;
  if (c == '.') return k >= from + 3 && s[k - 1] == 'w' && s[k - 2] == 'w' && s[k - 3] == 'w';
  return c == ':' && s.substr(k + 1, 2) == "//";
}

// The lanes of the 16 bytes at `p` that may hold a trigger: an "@", a ":" or a period after
// a "w" (p[-1] is read for the first).
util::bytes16::Bytes trigger_candidates(const char* p) {
  const util::bytes16::Bytes v = util::bytes16::load(p);
  const util::bytes16::Bytes before = util::bytes16::load(p - 1);
  return (v == '@') | (v == ':') | ((v == '.') & (before == 'w'));
}

bool may_hold_trigger(const char* p) { return util::bytes16::any(trigger_candidates(p)); }

constexpr auto kTriggerByte = [] {
  std::array<bool, 256> t{};
  t['@'] = t[':'] = t['.'] = true;
  return t;
}();

// Every link starts at most five bytes before its first trigger, so no link starts before
// the first trigger less five. Prose holds few triggers: sixteen bytes a step past those
// that hold none.
std::size_t first_possible_start(std::string_view s, std::size_t from) {
  const auto bound = [from](std::size_t k) { return std::max(from, k < 5 ? 0 : k - 5); };
  std::size_t k = from;
  if (k == 0 && !s.empty()) {
    if (link_trigger(s, from, 0)) return from;
    k = 1;
  }
  while (k + 16 <= s.size()) {
    // Straight to each candidate lane.
    const unsigned f = util::bytes16::first_set(trigger_candidates(s.data() + k));
    if (f == 16) {
      k += 16;
      continue;
    }
    k += f;
    if (link_trigger(s, from, k)) return bound(k);
    ++k;
  }
  // The last bytes: none holds a trigger when the 16 that end the text hold none.
  if (s.size() >= 17 && !may_hold_trigger(s.data() + s.size() - 16)) return npos;
  for (; k < s.size(); ++k)
    if (kTriggerByte[static_cast<unsigned char>(s[k])] && link_trigger(s, from, k)) return bound(k);
  return npos;
}

Found find_link(std::string_view s, std::size_t from, bool start_ok) {
  for (std::size_t i = first_possible_start(s, from); i < s.size(); ++i) {
    char c = s[i];
    if (!kLinkStart[static_cast<unsigned char>(c)]) continue;
    bool at_boundary = i == 0 ? start_ok : boundary_char(s[i - 1]);
    if (c == 'w' && at_boundary && s.compare(i, 4, "www.") == 0) {
      std::size_t d = valid_domain(s, i, true);
      if (d) {
        std::size_t e = i + d;
        while (e < s.size() && !is_whitespace(s[e]) && s[e] != '<') ++e;
        e = trim_path(s, i, e);
        return {i, e, 0};
      }
    }
    const std::size_t scheme = c == 'h' && s.compare(i, 7, "http://") == 0    ? 7
                               : c == 'h' && s.compare(i, 8, "https://") == 0 ? 8
                               : c == 'f' && s.compare(i, 6, "ftp://") == 0   ? 6
                                                                              : 0;
    if (scheme && at_boundary) {
      std::size_t p = i + scheme;
      std::size_t d = valid_domain(s, p, false);
      if (d) {
        std::size_t e = p + d;
        while (e < s.size() && !is_whitespace(s[e]) && s[e] != '<') ++e;
        e = trim_path(s, i, e);
        return {i, e, 1};
      }
    }
    if (c == '@') {
      std::size_t a = i;
      while (a > from && (is_alnum(s[a - 1]) || s[a - 1] == '.' || s[a - 1] == '-' ||
                          s[a - 1] == '_' || s[a - 1] == '+'))
        --a;
      bool ok_start = a == 0 ? start_ok : boundary_char(s[a - 1]) || a > from;
      if (a < i && (a == 0 ? start_ok : true) && ok_start) {
        std::size_t e = i + 1;
        std::size_t dots = 0;
        std::size_t seg = e;
        while (e < s.size()) {
          char x = s[e];
          if (is_alnum(x) || x == '-' || x == '_') {
            ++e;
          } else if (x == '.' && e > seg && e + 1 < s.size() &&
                     (is_alnum(s[e + 1]) || s[e + 1] == '-' || s[e + 1] == '_')) {
            ++dots;
            ++e;
            seg = e;
          } else {
            break;
          }
        }
        // The reference tooling wants the address to end in a letter ("pkg@1.2.3" is a
        // package, not an address).
        if (dots > 0 && e > i + 1 && is_alpha(s[e - 1])) {
          // "mailto:" and "xmpp:" written before the address belong to the link; an xmpp
          // address may carry one "/resource".
          int kind = 2;
          if (a >= 7 + from && s.compare(a - 7, 7, "mailto:") == 0 &&
              (a - 7 == 0 ? start_ok : boundary_char(s[a - 8]))) {
            a -= 7;
            kind = 3;
          } else if (a >= 5 + from && s.compare(a - 5, 5, "xmpp:") == 0 &&
                     (a - 5 == 0 ? start_ok : boundary_char(s[a - 6]))) {
            a -= 5;
            kind = 3;
            if (e < s.size() && s[e] == '/') {
              std::size_t r = e + 1;
              while (r < s.size() && (is_alnum(s[r]) || s[r] == '@' || s[r] == '.')) ++r;
              while (r > e + 1 && s[r - 1] == '.') --r;
              if (r > e + 1) e = r;
            }
          }
          return {a, e, kind};
        }
      }
    }
  }
  return {npos, npos, 0};
}

}  // namespace

bool may_hold_autolink(std::string_view text) { return first_possible_start(text, 0) != npos; }

void extended_autolinks(Arena& arena, Node* block) {
  for (Node* n = block->first; n;) {
    if (n->kind == NodeKind::Link || n->kind == NodeKind::Image) {
      // Skip the subtree.
      while (n != block && !n->next) n = n->parent;
      if (n == block) break;
      n = n->next;
      continue;
    }
    if (n->kind == NodeKind::Text) {
      std::string_view s = n->literal;
      bool start_ok = true;
      if (n->prev && n->prev->kind == NodeKind::Text && !n->prev->literal.empty())
        start_ok = boundary_char(n->prev->literal.back());
      Found f = find_link(s, 0, start_ok);
      if (f.start != npos) {
        bool exact = n->pos.start_line != 0 && n->pos.start_line == n->pos.end_line &&
                     n->pos.start_column + s.size() == n->pos.end_column + 1;
        auto pos_of = [&](std::size_t a, std::size_t b) {
          if (!exact) return n->pos;
          return SourcePos{n->pos.start_line, static_cast<std::uint32_t>(n->pos.start_column + a),
                           n->pos.end_line,
                           static_cast<std::uint32_t>(n->pos.start_column + b - 1)};
        };
        std::string_view text = s.substr(f.start, f.end - f.start);
        std::string url;
        if (f.kind == 0)
          url = "http://";
        else if (f.kind == 2)
          url = "mailto:";
        url += text;
        Node* link = arena.make(NodeKind::Link, pos_of(f.start, f.end));
        link->link = LinkData::of(arena.intern(url), {});
        Node* t = arena.make(NodeKind::Text, pos_of(f.start, f.end));
        t->literal = text;
        append_child(link, t);
        Node* rest = nullptr;
        if (f.end < s.size()) {
          rest = arena.make(NodeKind::Text, pos_of(f.end, s.size()));
          rest->literal = s.substr(f.end);
        }
        SourcePos whole = n->pos;
        if (f.start > 0) {
          n->literal = s.substr(0, f.start);
          n->pos = pos_of(0, f.start);
          if (!exact) n->pos = whole;
          insert_after(n, link);
        } else {
          replace(n, link);
        }
        if (rest) insert_after(link, rest);
        n = rest ? rest : link;
        if (!rest) {
          while (n != block && !n->next) n = n->parent;
          if (n == block) break;
          n = n->next;
        }
        continue;
      }
    }
    if (n->first) {
      n = n->first;
      continue;
    }
    while (n != block && !n->next) n = n->parent;
    if (n == block) break;
    n = n->next;
  }
}

}  // namespace quarnel::markdown::detail
