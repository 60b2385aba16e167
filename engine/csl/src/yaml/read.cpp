// libyaml's events into the CSL-JSON reader's values: scalars as text (plain `true` and
// `false` as booleans), anchors kept so aliases repeat them, under bounds on depth and on
// the nodes the aliases stand for.

#include <yaml.h>

#include <map>
#include <memory>

#include "../json.hpp"
#include "morvane/csl/yaml.hpp"

namespace morvane::csl {

namespace {

using json::Value;
using K = Value::Kind;

// The byte offset of the reader's place, which counts characters.
std::size_t byte_of(std::string_view data, std::size_t chars) {
  // Each turn passes one character, its first byte and then any continuation bytes (10xxxxxx). In
  // `é: x` character 1 is byte 2. A count past the end stops at the size of the data.
  std::size_t at = 0;
  for (std::size_t n = 0; n < chars && at < data.size(); ++n) {
    ++at;
    while (at < data.size() && (static_cast<unsigned char>(data[at]) & 0xC0) == 0x80) ++at;
  }
  return at;
}

// Counts the value itself and everything below it, but not the keys, which are bare strings here:
// `{a: 1, b: [2, 3]}` gives 5.
std::size_t nodes_in(const Value& v) {
  std::size_t n = 1;
  for (const auto& i : v.items) n += nodes_in(i);
  for (const auto& [k, m] : v.members) n += nodes_in(m);
  return n;
}

// Pulls events from libyaml one at a time and builds values by recursion. The parser reads
// straight from the caller's text, which has to outlive the Reader.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {
    yaml_parser_initialize(&parser_);
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size());
  }
  ~Reader() { yaml_parser_delete(&parser_); }
  // A copy would share the parser's buffers, and both destructors would free them.
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Text without a root node gives a default `Value`, and the caller judges its kind.
  std::expected<Value, YamlError> document() {
    // Stream start, document start, the root, and nothing after it but the end.
    std::optional<Value> root;
    while (true) {
      yaml_event_t ev;
      if (!yaml_parser_parse(&parser_, &ev)) return std::unexpected(parser_error());
      const yaml_event_type_t type = ev.type;
      if (type == YAML_STREAM_END_EVENT) {
        yaml_event_delete(&ev);
        break;
      }
      if (type == YAML_STREAM_START_EVENT || type == YAML_DOCUMENT_START_EVENT ||
          type == YAML_DOCUMENT_END_EVENT) {
        yaml_event_delete(&ev);
        continue;
      }
      // Document starts are skipped above, so a second document is noticed at its first node, and
      // the error points there.
      if (root) {
        // The mark is read before the delete, which clears the event; the other error paths keep
        // the same order.
        const YamlError e = at(ev.start_mark, "a bibliography holds one document");
        yaml_event_delete(&ev);
        return std::unexpected(e);
      }
      auto v = node(ev);
      if (!v) return std::unexpected(v.error());
      root = std::move(*v);
    }
    if (!root) return Value{};
    return std::move(*root);
  }

 private:
  // Line and column go out as libyaml counts them, from zero; only the offset is converted to
  // bytes.
  YamlError at(const yaml_mark_t& m, std::string message) const {
    return YamlError{std::move(message),
                     YamlError::Location{m.line, m.column, byte_of(text_, m.index)}};
  }

  YamlError parser_error() const {
    std::string what = parser_.problem ? parser_.problem : "unknown error";
    // The context comes first, as in `while parsing a block mapping: did not find expected key`.
    if (parser_.context) what = std::string(parser_.context) + ": " + what;
    return at(parser_.problem_mark, what);
  }

  // One node from its first event (which is consumed here, as are its children's).
  std::expected<Value, YamlError> node(yaml_event_t& ev) {
    // Each call counts one, so mapping keys and the aliases themselves are counted as well as
    // values.
    if (++nodes_ > kMaxYamlNodes) {
      const YamlError e = at(ev.start_mark, "too many nodes");
      yaml_event_delete(&ev);
      return std::unexpected(e);
    }
    std::string anchor;
    Value v;
    switch (ev.type) {
      case YAML_ALIAS_EVENT: {
        const std::string name = reinterpret_cast<const char*>(ev.data.alias.anchor);
        const auto it = anchors_.find(name);
        if (it == anchors_.end()) {
          const YamlError e = at(ev.start_mark, "unknown anchor `" + name + "`");
          yaml_event_delete(&ev);
          return std::unexpected(e);
        }
        // An alias is charged for all it repeats, and before the copy is made. A list of 9 scalars
        // counts 10, so each alias to it adds 11 with its own node; a short text of lists of
        // aliases reaches the bound instead of filling memory.
        nodes_ += it->second.second;
        if (nodes_ > kMaxYamlNodes) {
          const YamlError e = at(ev.start_mark, "too many nodes");
          yaml_event_delete(&ev);
          return std::unexpected(e);
        }
        yaml_event_delete(&ev);
        return it->second.first;
      }
      case YAML_SCALAR_EVENT: {
        if (ev.data.scalar.anchor) anchor = reinterpret_cast<const char*>(ev.data.scalar.anchor);
        v.kind = K::String;
        v.text.assign(reinterpret_cast<const char*>(ev.data.scalar.value), ev.data.scalar.length);
        // A quoted "true" is not plain and stays a string. Numbers stay strings too, and a key
        // with nothing after it gets an empty string, not null.
        if (ev.data.scalar.plain_implicit && (v.text == "true" || v.text == "false")) {
          v.kind = K::Bool;
          v.boolean = v.text == "true";
        } else if (ev.data.scalar.plain_implicit && (v.text == "~" || v.text == "null")) {
          v.kind = K::Null;
          v.text.clear();
        }
        yaml_event_delete(&ev);
        break;
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        const bool mapping = ev.type == YAML_MAPPING_START_EVENT;
        const char* a = mapping ? reinterpret_cast<const char*>(ev.data.mapping_start.anchor)
                                : reinterpret_cast<const char*>(ev.data.sequence_start.anchor);
        if (a) anchor = a;
        // Copied because the event is deleted before the depth check, which needs the place for
        // its error.
        const yaml_mark_t start = ev.start_mark;
        yaml_event_delete(&ev);
        // The depth goes back down only when the collection ends well; after an error the whole
        // read stops, so the count no longer matters.
        if (++depth_ > kMaxYamlDepth) return std::unexpected(at(start, "nesting too deep"));
        v.kind = mapping ? K::Object : K::Array;
        while (true) {
          yaml_event_t child;
          if (!yaml_parser_parse(&parser_, &child)) return std::unexpected(parser_error());
          // Nested collections consume their own end events inside `node`, so an end seen here
          // closes this collection and the kind need not be compared.
          if (child.type == YAML_SEQUENCE_END_EVENT || child.type == YAML_MAPPING_END_EVENT) {
            yaml_event_delete(&child);
            break;
          }
          const yaml_mark_t key_mark = child.start_mark;
          auto c = node(child);
          if (!c) return std::unexpected(c.error());
          if (!mapping) {
            v.items.push_back(std::move(*c));
            continue;
          }
          // Keys are read as nodes, so an alias to a scalar works as a key, while a list or
          // mapping is refused. A null key becomes the empty string, as its text was cleared.
          if (c->kind != K::String && c->kind != K::Bool && c->kind != K::Null)
            return std::unexpected(at(key_mark, "a key must be a scalar"));
          std::string key = c->kind == K::Bool ? (c->boolean ? "true" : "false") : c->text;
          yaml_event_t val;
          if (!yaml_parser_parse(&parser_, &val)) return std::unexpected(parser_error());
          auto m = node(val);
          if (!m) return std::unexpected(m.error());
          // Members keep the order of the text, and a repeated key is stored again, not merged.
          v.members.emplace_back(std::move(key), std::move(*m));
        }
        --depth_;
        break;
      }
      default: {
        const YamlError e = at(ev.start_mark, "unexpected event");
        yaml_event_delete(&ev);
        return std::unexpected(e);
      }
    }
    // Stored only once the node is complete, so an alias inside its own anchor's node does not
    // find it and the values cannot form a cycle. An anchor name used again replaces the earlier
    // value for later aliases.
    if (!anchor.empty()) anchors_[anchor] = {v, nodes_in(v)};
    return v;
  }

  std::string_view text_;
  yaml_parser_t parser_;
  std::size_t nodes_ = 0;
  std::size_t depth_ = 0;
  std::map<std::string, std::pair<Value, std::size_t>> anchors_;
};

bool is_parts_map(const Value& v) {
  return v.kind == K::Object && (v.get("year") || v.get("month") || v.get("day"));
}

Value parts_of(const Value& m) {
  Value p;
  p.kind = K::Array;
  for (const char* k : {"year", "month", "day"}) {
    const Value* x = m.get(k);
    // Places in a date part are fixed, so the list ends at the first gap: a year and a day without
    // a month give the year alone.
    if (!x) break;
    Value n = *x;
    // Only the kind changes; the text stays as it was read, since `node` makes no numbers.
    n.kind = K::Number;
    p.items.push_back(std::move(n));
  }
  return p;
}

// `issued: {year: 2020, month: 5}` or a list of such as one or two date parts.
void normalise_dates(Value& entry) {
  for (auto& [key, value] : entry.members) {
    if (!is_date_variable(key)) continue;
    // These point into `value`, so it must stay untouched until the new date is built; `parts_of`
    // copies what it takes.
    std::vector<const Value*> points;
    if (is_parts_map(value)) points.push_back(&value);
    if (value.kind == K::Array)
      for (const Value& i : value.items)
        if (is_parts_map(i)) points.push_back(&i);
    // Other shapes, such as a plain string or a mapping that already has `date-parts`, go on to
    // `entry_from_json` unchanged.
    if (points.empty()) continue;
    Value d;
    d.kind = K::Object;
    Value parts;
    parts.kind = K::Array;
    for (const Value* p : points) parts.items.push_back(parts_of(*p));
    d.members.emplace_back("date-parts", std::move(parts));
    if (value.kind == K::Object)
      for (const char* k : {"season", "circa", "literal"})
        if (const Value* x = value.get(k)) d.members.emplace_back(k, *x);
    // Replaced last, after the extra keys are copied: `{year: 2020, month: 5, circa: true}` ends
    // as `date-parts` `[[2020, 5]]` with `circa` beside it.
    value = std::move(d);
  }
}

}  // namespace

std::expected<std::vector<Entry>, YamlError> read_csl_yaml(std::string_view text) {
  auto doc = Reader(text).document();
  if (!doc) return std::unexpected(doc.error());
  Value& root = *doc;
  if (root.kind != K::Array && root.kind != K::Object)
    return std::unexpected(
        YamlError{"the bibliography must be a sequence or a mapping", std::nullopt});
  std::vector<Value> list;
  // Three layouts are taken: a mapping with `references`, a bare sequence, or a mapping from ids
  // to entries. `references` is tested first, so it cannot serve as an id in the third layout.
  if (root.kind == K::Object && root.get("references")) {
    Value refs = *root.get("references");
    if (refs.kind != K::Array)
      return std::unexpected(YamlError{"`references` must be a sequence of entries", std::nullopt});
    list = std::move(refs.items);
  } else if (root.kind == K::Array) {
    list = std::move(root.items);
  } else {
    for (auto& [key, entry] : root.members) {
      if (entry.kind != K::Object)
        return std::unexpected(YamlError{"entry `" + key + "` is not a mapping", std::nullopt});
      // The key serves as the id: `knuth84: {type: book}` gets the id `knuth84`. An entry with an
      // `id` of its own keeps it.
      if (!entry.get("id")) {
        Value id;
        id.kind = K::String;
        id.text = key;
        entry.members.insert(entry.members.begin(), {"id", std::move(id)});
      }
      list.push_back(std::move(entry));
    }
  }
  std::vector<Entry> out;
  out.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Must come before `entry_from_json`, which is given dates in the `date-parts` form.
    normalise_dates(list[i]);
    auto e = entry_from_json(list[i]);
    // Values keep no marks, so the error names the entry by its place, counted from 1, and has no
    // location.
    if (!e)
      return std::unexpected(
          YamlError{"entry " + std::to_string(i + 1) + ": " + e.error(), std::nullopt});
    out.push_back(std::move(*e));
  }
  return out;
}

}  // namespace morvane::csl
