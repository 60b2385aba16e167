/*
 * Turns libyaml's stream of events into a tree of `Node` values by recursive descent. `parse` owns
 * the parser and walks the top level; for each document's root it calls `Reader::node`, which
 * pulls further events through `next` until that node is complete. Finished anchored nodes are
 * stored by name, and an alias becomes a copy of the stored one. One `Reader` carries the anchors
 * and the node count through the whole text, so the budget covers later documents too.
 */
#include "yaml.hpp"

#include <yaml.h>

#include <algorithm>
#include <map>
#include <memory>

namespace morvane::highlight::yaml {

namespace {

// Aliases are copied, so a chain of them could multiply a small file into a huge tree:
// the copies share one budget. Nesting is bounded too.
constexpr std::size_t kMaxNodes = 1 << 20;
// It bounds the recursion of `node` itself and, through `height`, the trees that aliases copy in.
constexpr std::size_t kMaxDepth = 256;

struct Reader {
  yaml_parser_t parser{};
  std::map<std::string, Node> anchors;
  std::size_t nodes = 0;

  // On success the caller owns the event and must delete it, either directly or by passing it to
  // `node`. On failure there is nothing to delete.
  std::expected<yaml_event_t, Error> next() {
    yaml_event_t event;
    if (!yaml_parser_parse(&parser, &event)) {
      Error e;
      e.message = parser.problem != nullptr ? parser.problem : "invalid YAML";
      // Only scanner errors carry a place. libyaml counts lines from 0, so the line is raised by
      // one; the column stays 0-based.
      if (parser.error == YAML_SCANNER_ERROR) {
        e.scanning = true;
        e.offset = parser.problem_mark.index;
        e.line = parser.problem_mark.line + 1;
        e.column = parser.problem_mark.column;
      }
      return std::unexpected(std::move(e));
    }
    return event;
  }

  std::expected<void, Error> count(std::size_t n) {
    nodes += n;
    if (nodes > kMaxNodes)
      return std::unexpected(Error{"too many nodes (aliases nested too deep)"});
    return {};
  }

  // Counts keys as well as values: `{a: [x, y]}` is 5 nodes, the mapping, its key, the sequence
  // and two scalars.
  static std::size_t size_of(const Node& n) {
    std::size_t s = 1;
    for (const Node& i : n.items) s += size_of(i);
    for (const auto& [k, v] : n.entries) s += size_of(k) + size_of(v);
    return s;
  }

  // The node whose first event is `event` (consumed here).
  std::expected<Node, Error> node(yaml_event_t& event, std::size_t depth) {
    // Takes the event over at once, so each return below deletes it.
    std::unique_ptr<yaml_event_t, void (*)(yaml_event_t*)> owner(&event, yaml_event_delete);
    if (depth > kMaxDepth) return std::unexpected(Error{"nesting too deep"});
    Node out;
    std::string anchor;
    switch (event.type) {
      case YAML_ALIAS_EVENT: {
        const auto it = anchors.find(reinterpret_cast<const char*>(event.data.alias.anchor));
        if (it == anchors.end()) return std::unexpected(Error{"unknown alias"});
        // The copy brings its own levels along: at depth 200, a node of height 57 makes 257 and is
        // refused.
        if (depth + it->second.height > kMaxDepth)
          return std::unexpected(Error{"nesting too deep"});
        // The budget is charged before the copy is made, so an oversized expansion is never built.
        if (auto ok = count(size_of(it->second)); !ok) return std::unexpected(ok.error());
        return it->second;
      }
      case YAML_SCALAR_EVENT:
        if (event.data.scalar.anchor != nullptr)
          anchor = reinterpret_cast<const char*>(event.data.scalar.anchor);
        // The length is passed explicitly, so a NUL byte inside the scalar is kept. Quoting and
        // tags are dropped.
        out.scalar.assign(reinterpret_cast<const char*>(event.data.scalar.value),
                          event.data.scalar.length);
        break;
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        const bool mapping = event.type == YAML_MAPPING_START_EVENT;
        const yaml_char_t* a =
            mapping ? event.data.mapping_start.anchor : event.data.sequence_start.anchor;
        if (a != nullptr) anchor = reinterpret_cast<const char*>(a);
        out.kind = mapping ? Node::Kind::Mapping : Node::Kind::Sequence;
        for (;;) {
          auto e = next();
          if (!e) return std::unexpected(e.error());
          if (e->type == YAML_SEQUENCE_END_EVENT || e->type == YAML_MAPPING_END_EVENT) {
            yaml_event_delete(&*e);
            break;
          }
          auto item = node(*e, depth + 1);
          if (!item) return std::unexpected(item.error());
          // Keys count towards the height as values do, since a key may itself be a sequence or
          // mapping.
          out.height = std::max(out.height, item->height + 1);
          if (!mapping) {
            out.items.push_back(std::move(*item));
            continue;
          }
          // libyaml delivers a mapping as alternating keys and values, so the event after a key
          // starts its value.
          auto v = next();
          if (!v) return std::unexpected(v.error());
          auto value = node(*v, depth + 1);
          if (!value) return std::unexpected(value.error());
          out.height = std::max(out.height, value->height + 1);
          out.entries.emplace_back(std::move(*item), std::move(*value));
        }
        break;
      }
      default:
        return std::unexpected(Error{"unexpected YAML event"});
    }
    if (auto ok = count(1); !ok) return std::unexpected(ok.error());
    // Stored only when complete, so an alias inside its own anchor does not find the node being
    // built. A reused name replaces the earlier node.
    if (!anchor.empty()) anchors[anchor] = out;
    return out;
  }
};

}  // namespace

// With duplicate keys the first wins. Scalars and sequences have no entries and give null. The
// pointer lasts only as long as this node is unchanged.
const Node* Node::get(std::string_view key) const {
  for (const auto& [k, v] : entries)
    if (k.is_scalar() && k.scalar == key) return &v;
  return nullptr;
}

std::expected<Node, Error> parse(std::string_view text) {
  Reader r;
  if (!yaml_parser_initialize(&r.parser)) return std::unexpected(Error{"out of memory"});
  // Declared after `r`, so the parser is deleted before the `Reader` that holds it goes away.
  std::unique_ptr<yaml_parser_t, void (*)(yaml_parser_t*)> owner(&r.parser, yaml_parser_delete);
  yaml_parser_set_input_string(&r.parser, reinterpret_cast<const unsigned char*>(text.data()),
                               text.size());
  Node root;
  bool have = false;
  for (;;) {
    auto e = r.next();
    if (!e) return std::unexpected(e.error());
    const yaml_event_type_t type = e->type;
    if (type == YAML_STREAM_END_EVENT) {
      yaml_event_delete(&*e);
      break;
    }
    if (type == YAML_STREAM_START_EVENT || type == YAML_DOCUMENT_START_EVENT ||
        type == YAML_DOCUMENT_END_EVENT) {
      yaml_event_delete(&*e);
      continue;
    }
    auto n = r.node(*e, 0);
    // Later documents are still read in full, so an error in one of them fails the whole parse.
    if (!n) return std::unexpected(n.error());
    // The first document is the definition; later ones are ignored.
    if (!have) root = std::move(*n);
    have = true;
  }
  if (!have) return std::unexpected(Error{"empty document"});
  return root;
}

}  // namespace morvane::highlight::yaml
