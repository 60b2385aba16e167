// Compiling a sublime-syntax definition: variables put in, contexts numbered, anonymous
// contexts lifted out, includes resolved and every expression compiled once.

#include <algorithm>
#include <mutex>
#include <utility>

#include "syntax_impl.hpp"
#include "yaml.hpp"

namespace morvane::highlight {

namespace {

using yaml::Node;

constexpr std::size_t kMaxExpression = 1 << 20;  // bytes after variables are put in
constexpr int kMaxVariableDepth = 16;
constexpr std::size_t kMaxPatterns = 1 << 16;  // per context, after includes
// Converted grammars inline their variables into expressions of thousands of bytes, which
// Oniguruma can seldom skip ahead in: searched by itself to the end of the line, each costs
// about as much at every place. A context holding one searches its patterns as one set,
// which tries each place for all of them and stops at the first that matches; a context of
// short expressions does better searching each by itself and keeping what it found.
constexpr std::size_t kHeavyExpression = 2000;

std::unexpected<SyntaxError> fail(std::string message) {
  return std::unexpected(SyntaxError{std::move(message), std::nullopt, 0, 0});
}

std::vector<std::string> split_scopes(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

// Backslash and a digit outside a class: the expression refers back to captures.
bool has_backrefs(std::string_view s) {
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != '\\') continue;
    if (s[i + 1] >= '1' && s[i + 1] <= '9') return true;
    ++i;
  }
  return false;
}

struct Compiler {
  std::map<std::string, std::string> variables;
  std::map<std::string, std::size_t> names;
  Syntax out;
  // A context's items before includes are resolved: a pattern, or another context.
  struct Item {
    bool include = false;
    std::size_t index = 0;
  };
  std::vector<std::vector<Item>> items;
  std::vector<std::string> context_names;
  // Converted grammars repeat an expression in many contexts: it is compiled once, and a
  // search for it in a line serves them all.
  std::map<std::string, std::pair<std::shared_ptr<Regex>, std::size_t>, std::less<>> compiled;

  std::expected<std::string, SyntaxError> substitute(std::string_view text, int depth) {
    if (depth > kMaxVariableDepth) return fail("variables refer to each other too deeply");
    std::string result;
    std::size_t i = 0;
    while (i < text.size()) {
      const std::size_t open = text.find("{{", i);
      if (open == std::string_view::npos) {
        result += text.substr(i);
        break;
      }
      const std::size_t close = text.find("}}", open + 2);
      if (close == std::string_view::npos) {
        result += text.substr(i);
        break;
      }
      result += text.substr(i, open - i);
      const std::string name(text.substr(open + 2, close - open - 2));
      const auto it = variables.find(name);
      if (it == variables.end()) return fail("unknown variable `" + name + "`");
      auto inner = substitute(it->second, depth + 1);
      if (!inner) return std::unexpected(inner.error());
      result += *inner;
      if (result.size() > kMaxExpression) return fail("expression too long after variables");
      i = close + 2;
    }
    return result;
  }

  std::expected<std::size_t, SyntaxError> context_ref(const Node& n) {
    if (n.is_scalar()) {
      const auto it = names.find(n.scalar);
      if (it == names.end()) return fail("unknown context `" + n.scalar + "`");
      return it->second;
    }
    return anonymous(n);
  }

  // The contexts a push or set names, in order.
  std::expected<std::vector<std::size_t>, SyntaxError> context_list(const Node& n) {
    std::vector<std::size_t> list;
    const bool names_only = n.kind == Node::Kind::Sequence && !n.items.empty() &&
                            std::all_of(n.items.begin(), n.items.end(), [](const Node& i) {
                              return i.is_scalar() || i.kind == Node::Kind::Sequence;
                            });
    if (names_only) {
      for (const Node& i : n.items) {
        auto c = context_ref(i);
        if (!c) return std::unexpected(c.error());
        list.push_back(*c);
      }
    } else {
      auto c = context_ref(n);
      if (!c) return std::unexpected(c.error());
      list.push_back(*c);
    }
    return list;
  }

  std::size_t new_context(std::string name) {
    out.contexts.emplace_back();
    items.emplace_back();
    context_names.push_back(std::move(name));
    return out.contexts.size() - 1;
  }

  std::expected<std::size_t, SyntaxError> anonymous(const Node& n) {
    if (n.kind != Node::Kind::Sequence) return fail("a context must be a list");
    const std::size_t index = new_context("(anonymous)");
    if (auto ok = fill(index, n); !ok) return std::unexpected(ok.error());
    return index;
  }

  std::expected<std::map<int, std::vector<std::string>>, SyntaxError> captures(const Node* n) {
    std::map<int, std::vector<std::string>> out_map;
    if (n == nullptr) return out_map;
    if (n->kind != Node::Kind::Mapping) return fail("captures must be a mapping");
    for (const auto& [k, v] : n->entries) {
      int group = 0;
      for (char c : k.scalar) {
        if (c < '0' || c > '9' || group > 1000) return fail("a capture group must be a number");
        group = group * 10 + (c - '0');
      }
      out_map[group] = split_scopes(v.scalar);
    }
    return out_map;
  }

  std::expected<void, SyntaxError> pattern(std::size_t ctx, const Node& n) {
    Pattern p;
    auto source = substitute(n.get("match")->scalar, 0);
    if (!source) return std::unexpected(source.error());
    p.source = std::move(*source);
    // Over-counts an escaped backslash before a G, which only costs a search.
    p.anchored = p.source.find("\\G") != std::string::npos;
    if (const Node* s = n.get("scope")) p.scope = split_scopes(s->scalar);
    auto caps = captures(n.get("captures"));
    if (!caps) return std::unexpected(caps.error());
    p.captures = std::move(*caps);
    if (const Node* push = n.get("push")) {
      p.op = Op::Push;
      auto list = context_list(*push);
      if (!list) return std::unexpected(list.error());
      p.contexts = std::move(*list);
    } else if (const Node* set = n.get("set")) {
      p.op = Op::Set;
      auto list = context_list(*set);
      if (!list) return std::unexpected(list.error());
      p.contexts = std::move(*list);
    } else if (const Node* embed = n.get("embed")) {
      p.op = Op::Embed;
      auto c = context_ref(*embed);
      if (!c) return std::unexpected(c.error());
      p.contexts = {*c};
      const Node* escape = n.get("escape");
      if (escape == nullptr) return fail("an embed needs an escape");
      auto esc = substitute(escape->scalar, 0);
      if (!esc) return std::unexpected(esc.error());
      p.escape_source = std::move(*esc);
      if (!has_backrefs(p.escape_source)) {
        auto re = compile_regex(p.escape_source);
        if (!re) return fail("invalid escape `" + p.escape_source + "`: " + re.error());
        p.escape = std::move(*re);
      }
      if (const Node* s = n.get("embed_scope")) p.embed_scope = split_scopes(s->scalar);
      auto ecaps = captures(n.get("escape_captures"));
      if (!ecaps) return std::unexpected(ecaps.error());
      p.escape_captures = std::move(*ecaps);
    } else if (const Node* pop = n.get("pop")) {
      p.op = Op::Pop;
      if (pop->scalar == "true") {
        p.pop = 1;
      } else if (!pop->scalar.empty() && pop->scalar.size() < 4 &&
                 std::all_of(pop->scalar.begin(), pop->scalar.end(),
                             [](char c) { return c >= '0' && c <= '9'; })) {
        p.pop = static_cast<std::size_t>(std::stoi(pop->scalar));
      } else if (pop->scalar != "false") {
        return fail("pop must be true or a count");
      }
      if (p.pop == 0) p.op = Op::None;
    }
    // A pop may refer back to the captures of the match that pushed its context: it is
    // compiled when the text it needs is known.
    if (!(p.op == Op::Pop && has_backrefs(p.source))) {
      auto it = compiled.find(p.source);
      if (it == compiled.end()) {
        auto re = compile_regex(p.source);
        if (!re) return fail("invalid expression `" + p.source + "`: " + re.error());
        it = compiled
                 .emplace(p.source, std::pair{std::shared_ptr<Regex>(std::move(*re)), out.slots++})
                 .first;
      }
      p.regex = it->second.first;
      p.slot = it->second.second;
    } else {
      p.slot = out.slots++;
    }
    if (out.patterns.size() >= kMaxPatterns) return fail("too many patterns");
    out.patterns.push_back(std::move(p));
    items[ctx].push_back(Item{false, out.patterns.size() - 1});
    return {};
  }

  std::expected<void, SyntaxError> fill(std::size_t ctx, const Node& list) {
    for (const Node& n : list.items) {
      if (n.kind != Node::Kind::Mapping) return fail("a context item must be a mapping");
      if (const Node* m = n.get("meta_scope"))
        out.contexts[ctx].meta_scope = split_scopes(m->scalar);
      if (const Node* m = n.get("meta_content_scope"))
        out.contexts[ctx].meta_content_scope = split_scopes(m->scalar);
      if (const Node* m = n.get("meta_include_prototype"))
        out.contexts[ctx].include_prototype = m->scalar != "false";
      if (const Node* inc = n.get("include")) {
        auto c = context_ref(*inc);
        if (!c) return std::unexpected(c.error());
        items[ctx].push_back(Item{true, *c});
      }
      if (n.get("match") != nullptr) {
        if (auto ok = pattern(ctx, n); !ok) return std::unexpected(ok.error());
      }
    }
    return {};
  }

  // A context's patterns with its includes put in, each context included once.
  void flatten(std::size_t ctx, std::vector<bool>& seen, std::vector<std::size_t>& into) {
    std::vector<std::pair<std::size_t, std::size_t>> todo{{ctx, 0}};
    seen[ctx] = true;
    while (!todo.empty()) {
      auto& [c, next] = todo.back();
      if (next == items[c].size()) {
        todo.pop_back();
        continue;
      }
      const Item item = items[c][next++];
      if (!item.include) {
        if (into.size() < kMaxPatterns) into.push_back(item.index);
      } else if (!seen[item.index]) {
        seen[item.index] = true;
        todo.emplace_back(item.index, 0);
      }
    }
  }
};

}  // namespace

std::expected<std::unique_ptr<Regex>, std::string> compile_regex(std::string_view source) {
  static std::once_flag once;
  std::call_once(once, [] {
    OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
    onig_initialize(encodings, 1);
    // Backtracking is bounded, in a match and in a whole search, as is nesting.
    onig_set_retry_limit_in_match(100000);
    onig_set_retry_limit_in_search(1000000);
    onig_set_parse_depth_limit(1000);
  });
  auto out = std::make_unique<Regex>();
  OnigErrorInfo info;
  const auto* begin = reinterpret_cast<const OnigUChar*>(source.data());
  const int r = onig_new(&out->re, begin, begin + source.size(), ONIG_OPTION_CAPTURE_GROUP,
                         ONIG_ENCODING_UTF8, ONIG_SYNTAX_ONIGURUMA, &info);
  if (r != ONIG_NORMAL) {
    out->re = nullptr;
    OnigUChar message[ONIG_MAX_ERROR_MESSAGE_LEN];
    onig_error_code_to_str(message, r, &info);
    return std::unexpected(std::string(reinterpret_cast<const char*>(message)));
  }
  return out;
}

std::expected<std::shared_ptr<const Syntax>, SyntaxError> compile_syntax(std::string_view text) {
  auto doc = yaml::parse(text);
  if (!doc) {
    SyntaxError e{doc.error().message, std::nullopt, 0, 0};
    if (doc.error().scanning) {
      e.offset = doc.error().offset;
      e.line = doc.error().line;
      e.column = doc.error().column;
    }
    return std::unexpected(std::move(e));
  }
  if (doc->kind != Node::Kind::Mapping) return fail("a syntax definition must be a mapping");
  Compiler c;
  if (const Node* n = doc->get("name")) c.out.name = n->scalar;
  if (const Node* n = doc->get("scope")) c.out.scope = n->scalar;
  if (const Node* n = doc->get("file_extensions"))
    for (const Node& e : n->items) c.out.file_extensions.push_back(e.scalar);
  if (const Node* vars = doc->get("variables"))
    for (const auto& [k, v] : vars->entries) c.variables[k.scalar] = v.scalar;
  const Node* contexts = doc->get("contexts");
  if (contexts == nullptr || contexts->kind != Node::Kind::Mapping)
    return fail("missing the mapping `contexts`");
  for (const auto& [k, v] : contexts->entries) c.names.emplace(k.scalar, c.new_context(k.scalar));
  const auto main = c.names.find("main");
  if (main == c.names.end()) return fail("missing the context `main`");
  c.out.main = main->second;
  if (const auto proto = c.names.find("prototype"); proto != c.names.end())
    c.out.prototype = proto->second;
  for (const auto& [k, v] : contexts->entries) {
    if (v.kind != Node::Kind::Sequence)
      return fail("the context `" + k.scalar + "` must be a list");
    if (auto ok = c.fill(c.names.at(k.scalar), v); !ok) return std::unexpected(ok.error());
  }
  // The prototype's patterns come first in every context that takes it; contexts the
  // prototype includes do not take it again.
  std::vector<bool> in_prototype(c.out.contexts.size(), false);
  std::vector<std::size_t> proto_patterns;
  if (c.out.prototype) c.flatten(*c.out.prototype, in_prototype, proto_patterns);
  for (std::size_t i = 0; i < c.out.contexts.size(); ++i) {
    std::vector<bool> seen(c.out.contexts.size(), false);
    std::vector<std::size_t> own;
    c.flatten(i, seen, own);
    Context& ctx = c.out.contexts[i];
    if (c.out.prototype && ctx.include_prototype && !in_prototype[i]) ctx.patterns = proto_patterns;
    ctx.patterns.insert(ctx.patterns.end(), own.begin(), own.end());
    for (std::size_t k = 0; k < ctx.patterns.size(); ++k)
      (c.out.patterns[ctx.patterns[k]].regex != nullptr ? ctx.in_set : ctx.alone).push_back(k);
    ctx.by_set = std::any_of(ctx.patterns.begin(), ctx.patterns.end(), [&](std::size_t k) {
      return c.out.patterns[k].source.size() >= kHeavyExpression;
    });
  }
  return std::shared_ptr<const Syntax>(std::make_shared<Syntax>(std::move(c.out)));
}

RegexSets::~RegexSets() {
  for (auto& [context, sets] : idle_)
    for (OnigRegSet* set : sets) onig_regset_free(set);
}

OnigRegSet* RegexSets::borrow(const Syntax& syntax, std::size_t context) {
  {
    const std::lock_guard guard(lock_);
    if (auto it = idle_.find(context); it != idle_.end() && !it->second.empty()) {
      OnigRegSet* set = it->second.back();
      it->second.pop_back();
      return set;
    }
  }
  const Context& c = syntax.contexts[context];
  if (c.in_set.empty()) return nullptr;
  // Each expression compiled before, so neither compiling a copy nor adding it should fail;
  // should it, there is no set and the patterns are searched one by one.
  OnigRegSet* set = nullptr;
  if (onig_regset_new(&set, 0, nullptr) != ONIG_NORMAL) return nullptr;
  for (const std::size_t k : c.in_set) {
    auto re = compile_regex(syntax.patterns[c.patterns[k]].source);
    if (!re) {
      onig_regset_free(set);
      return nullptr;
    }
    if (onig_regset_add(set, (*re)->re) != ONIG_NORMAL) {
      onig_regset_free(set);  // with the expressions it holds; `re` still owns its own
      return nullptr;
    }
    (*re)->re = nullptr;  // the set's now
  }
  return set;
}

void RegexSets::give_back(std::size_t context, OnigRegSet* set) {
  const std::lock_guard guard(lock_);
  idle_[context].push_back(set);
}

const std::string& syntax_name(const Syntax& syntax) { return syntax.name; }
const std::vector<std::string>& syntax_extensions(const Syntax& syntax) {
  return syntax.file_extensions;
}

}  // namespace morvane::highlight
