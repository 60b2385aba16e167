// The structure tree of a tagged file: one structure element per node, marked content
// referenced from its page, and the parent tree that leads from marked content back.

#include <algorithm>
#include <array>

#include "morvane/parallel/pool.hpp"
#include "state.hpp"

namespace morvane::pdfw::detail {

namespace {

// Arrays stay far below the format's limit: longer child lists are split among
// structure elements that stand for no structure of their own.
constexpr std::size_t kMaxKids = 2048;

// Replaces every child list longer than the bound by groups of at most the bound; the
// groups are new nodes, handled in turn when they are too long themselves.
void bound_kids(std::vector<TagNode>& nodes, std::vector<TagKid>& root) {
  const auto split = [&nodes](std::vector<TagKid> kids) {
    while (kids.size() > kMaxKids) {
      std::vector<TagKid> grouped;
      for (std::size_t i = 0; i < kids.size(); i += kMaxKids) {
        TagNode group;
        group.role = "NonStruct";
        const std::size_t end = std::min(kids.size(), i + kMaxKids);
        group.kids.assign(kids.begin() + static_cast<std::ptrdiff_t>(i),
                          kids.begin() + static_cast<std::ptrdiff_t>(end));
        nodes.push_back(std::move(group));
        grouped.push_back({TagKid::Kind::Node, nodes.size() - 1});
      }
      kids = std::move(grouped);
    }
    return kids;
  };
  root = split(std::move(root));
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].kids.size() > kMaxKids) {
      std::vector<TagKid> kids = std::move(nodes[i].kids);
      kids = split(std::move(kids));
      nodes[i].kids = std::move(kids);
    }
  }
}

Obj attribute_value(const TagAttr& a) {
  switch (a.kind) {
    case TagAttr::Kind::Name:
      return name(a.name);
    case TagAttr::Kind::Number:
      return a.number;
    case TagAttr::Kind::Strings: {
      Array out;
      for (const auto& s : a.strings) out.push_back(str(s));
      return out;
    }
    case TagAttr::Kind::Names: {
      Array out;
      for (const auto& s : a.strings) out.push_back(name(s));
      return out;
    }
    case TagAttr::Kind::Numbers: {
      Array out;
      for (float v : a.numbers) out.push_back(v);
      return out;
    }
    case TagAttr::Kind::NumberLists: {
      Array out;
      for (const auto& list : a.lists) {
        Array inner;
        for (float v : list) inner.push_back(v);
        out.push_back(std::move(inner));
      }
      return out;
    }
  }
  return Obj{};
}

// One dictionary per owner, in the owners' order; an array when there are several.
std::optional<Obj> attributes(const std::vector<TagAttr>& attrs) {
  if (attrs.empty()) return std::nullopt;
  static constexpr std::array<std::pair<TagAttr::Owner, const char*>, 3> kOwners = {
      {{TagAttr::Owner::Layout, "Layout"},
       {TagAttr::Owner::List, "List"},
       {TagAttr::Owner::Table, "Table"}}};
  Array dicts;
  for (const auto& [owner, owner_name] : kOwners) {
    Dict d{{"O", name(owner_name)}};
    for (const auto& a : attrs)
      if (a.owner == owner) d.emplace_back(a.key, attribute_value(a));
    if (d.size() > 1) dicts.push_back(std::move(d));
  }
  if (dicts.size() == 1) return std::move(dicts.front());
  return Obj{std::move(dicts)};
}

}  // namespace

Ref write_structure(Document::Impl& d) {
  File& file = d.file;
  TagTree tree = std::move(*d.tags);
  // Everything lies in one Document element, the root's only child.
  TagNode document;
  document.role = "Document";
  for (std::size_t n : tree.root)
    if (n < tree.nodes.size()) document.kids.push_back({TagKid::Kind::Node, n});
  tree.nodes.push_back(std::move(document));
  std::vector<TagKid> root{{TagKid::Kind::Node, tree.nodes.size() - 1}};
  bound_kids(tree.nodes, root);

  const Ref root_ref = file.alloc();
  const std::size_t count = tree.nodes.size();
  std::vector<Ref> refs(count);
  for (auto& r : refs) r = file.alloc();
  // Each node and each marked content belongs to the first node that names it; later
  // mentions are dropped, so the tree stays a tree whatever the caller built.
  std::vector<std::optional<Ref>> parent(count);
  std::vector<std::optional<std::size_t>> owner(d.marked.size());
  std::vector<std::optional<std::size_t>> annot_owner(d.links.size());
  for (const TagKid& k : root)
    if (!parent[k.index]) parent[k.index] = root_ref;
  for (std::size_t i = 0; i < count; ++i) {
    auto& kids = tree.nodes[i].kids;
    std::size_t w = 0;
    for (const TagKid& k : kids) {
      if (k.kind == TagKid::Kind::Node) {
        if (k.index >= count || parent[k.index] || k.index == i) continue;
        parent[k.index] = refs[i];
      } else if (k.kind == TagKid::Kind::Content) {
        if (k.index >= owner.size() || owner[k.index]) continue;
        owner[k.index] = i;
      } else {
        if (k.index >= annot_owner.size() || annot_owner[k.index]) continue;
        annot_owner[k.index] = i;
      }
      kids[w++] = k;
    }
    kids.resize(w);
  }

  std::vector<std::pair<std::string, Ref>> ids;
  for (std::size_t i = 0; i < count; ++i)
    if (tree.nodes[i].id) ids.emplace_back(*tree.nodes[i].id, refs[i]);
  const auto element = [&](std::size_t i) {
    const TagNode& n = tree.nodes[i];
    Dict e{{"Type", name("StructElem")},
           {"S", name(n.role)},
           {"P", parent[i] ? Obj{*parent[i]} : Obj{root_ref}}};
    std::optional<std::size_t> page;
    Array kids;
    kids.reserve(n.kids.size());
    for (const TagKid& k : n.kids) {
      if (k.kind == TagKid::Kind::Node) {
        kids.push_back(refs[k.index]);
        continue;
      }
      if (k.kind == TagKid::Kind::Annotation) {
        const auto& link = d.links[k.index];
        kids.push_back(
            Dict{{"Type", name("OBJR")}, {"Obj", link.ref}, {"Pg", d.page_refs[link.page]}});
        continue;
      }
      const auto& m = d.marked[k.index];
      if (!page) page = m.page;
      if (m.page == *page) {
        kids.push_back(m.mcid);
      } else {
        kids.push_back(Dict{{"Type", name("MCR")}, {"Pg", d.page_refs[m.page]}, {"MCID", m.mcid}});
      }
    }
    if (page) e.emplace_back("Pg", d.page_refs[*page]);
    e.emplace_back("K", std::move(kids));
    if (n.lang) e.emplace_back("Lang", text(*n.lang));
    if (n.alt) e.emplace_back("Alt", text(*n.alt));
    if (n.title) e.emplace_back("T", text(*n.title));
    if (auto a = attributes(n.attrs)) e.emplace_back("A", std::move(*a));
    if (n.id) e.emplace_back("ID", str(*n.id));
    return Obj{std::move(e)};
  };
  file.write_each(
      count, [&](std::size_t i) { return refs[i]; }, element);

  // Per page, the element of each of its marked contents, by number: the marked
  // contents sorted by page here, each page's array made and written on the workers.
  const std::size_t page_count = d.page_refs.size();
  std::vector<std::size_t> page_first(page_count + 1, 0);
  for (const auto& m : d.marked) ++page_first[m.page + 1];
  for (std::size_t p = 0; p < page_count; ++p) page_first[p + 1] += page_first[p];
  std::vector<std::size_t> by_page(d.marked.size());
  {
    std::vector<std::size_t> next(page_first.begin(), page_first.end() - 1);
    for (std::size_t c = 0; c < d.marked.size(); ++c) by_page[next[d.marked[c].page]++] = c;
  }
  std::vector<std::pair<Obj, Obj>> entries;
  std::vector<std::size_t> marked_pages;
  std::vector<Ref> page_arrays;
  for (std::size_t p = 0; p < page_count; ++p) {
    if (page_first[p] == page_first[p + 1]) continue;
    marked_pages.push_back(p);
    page_arrays.push_back(file.alloc());
    entries.emplace_back(Obj{static_cast<std::int64_t>(p)}, page_arrays.back());
  }
  // A page's arrays are long (one entry per run of text): a few pages are worth the workers.
  constexpr std::size_t kPagesAlone = 8;
  file.write_each(
      marked_pages.size(), [&](std::size_t i) { return page_arrays[i]; },
      [&](std::size_t i) {
        const std::size_t p = marked_pages[i];
        std::size_t length = 0;
        // Numbers count up from 0 on each page; a negative one never comes.
        for (std::size_t k = page_first[p]; k < page_first[p + 1]; ++k)
          if (const auto mcid = d.marked[by_page[k]].mcid; mcid >= 0)
            length = std::max(length, static_cast<std::size_t>(mcid) + 1);
        Array a(length);
        for (std::size_t k = page_first[p]; k < page_first[p + 1]; ++k) {
          const std::size_t c = by_page[k];
          if (owner[c] && d.marked[c].mcid >= 0)
            a[static_cast<std::size_t>(d.marked[c].mcid)] = refs[*owner[c]];
        }
        return Obj{std::move(a)};
      },
      kPagesAlone);
  // Each tagged annotation leads back to its element under a key after the pages'.
  std::int64_t next_key = static_cast<std::int64_t>(d.page_refs.size());
  for (std::size_t a = 0; a < d.links.size(); ++a) {
    if (!annot_owner[a]) continue;
    d.links[a].struct_parent = next_key;
    entries.emplace_back(Obj{next_key}, refs[*annot_owner[a]]);
    ++next_key;
  }
  Array top;
  for (const TagKid& k : root) top.push_back(refs[k.index]);
  // The types newer than PDF 1.7, as the nearest older ones.
  // The document's title is a type of later versions: earlier readers take it as a
  // paragraph.
  Dict role_map{{"Strong", name("Span")}, {"Em", name("Span")}, {"Title", name("P")}};
  Dict root_dict{{"Type", name("StructTreeRoot")},
                 {"K", std::move(top)},
                 {"RoleMap", std::move(role_map)},
                 {"ParentTree", write_name_tree(file, std::move(entries), true)},
                 {"ParentTreeNextKey", next_key}};
  if (!ids.empty()) {
    // Name trees are sorted by their keys' bytes; an id given twice names its first element.
    std::stable_sort(ids.begin(), ids.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    ids.erase(std::unique(ids.begin(), ids.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              ids.end());
    std::vector<std::pair<Obj, Obj>> id_entries;
    id_entries.reserve(ids.size());
    for (auto& [id, ref] : ids) id_entries.emplace_back(str(id), ref);
    root_dict.emplace_back("IDTree", write_name_tree(file, std::move(id_entries), false));
  }
  file.write(root_ref, std::move(root_dict));
  // The nodes' strings and lists are let go on the workers: freed here, one node after
  // another, they cost as much as writing a good part of the tree.
  constexpr std::size_t kNodesPerTask = 1024;
  parallel::Pool::global().for_each_batched(tree.nodes.size(), kNodesPerTask,
                                            [&](std::size_t i) { tree.nodes[i] = TagNode{}; });
  return root_ref;
}

}  // namespace morvane::pdfw::detail
