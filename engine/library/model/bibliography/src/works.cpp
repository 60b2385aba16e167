// The works of a document: citations assigned to bibliographies (a bibliography's target
// first, then the nearest following one holding the key, then the nearest preceding),
// groups cut into parts that go to different bibliographies, one processor run per
// bibliography, and the output converted into content by location.

#include "morvane/library/model/bibliography/works.hpp"

#include <atomic>
#include <map>
#include <utility>

#include "morvane/csl/process.hpp"
#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/bounds.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/selector.hpp"
#include "morvane/library/generated/bibliography.hpp"
#include "morvane/library/generated/footnote.hpp"
#include "morvane/library/generated/heading.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/link.hpp"
#include "morvane/library/generated/model.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/introspection/introspector.hpp"
#include "morvane/library/introspection/query.hpp"
#include "morvane/library/library.hpp"
#include "morvane/library/model/bibliography/caps.hpp"
#include "morvane/library/text/terms.hpp"
#include "morvane/memo/memoize.hpp"

namespace morvane::library {

namespace {

// Counts the runs of generate_impl, so results served by the cache in Works::generate do not show.
// It guards no other data, which is why relaxed order is enough.
std::atomic<std::size_t> g_generations{0};

Diagnostics one_error(Span span, std::string message) {
  return Diagnostics({SourceDiagnostic::error(span, SharedString(std::move(message)))});
}

std::string ticked(utils::PicoStr key) { return "`" + std::string(key.resolve().view()) + "`"; }

// One bibliography of the document. Its position in bibs is its number everywhere below:
// subgroups, outputs and run_errors use the same index.
struct Bib {
  // Both pointers lead into the elements passed to generate_impl, so that list has to outlive this
  // object.
  const Content* elem = nullptr;
  const BibliographyElem* data = nullptr;
  Location loc;
  DerivedCslStyle style;
  // False when the element names its own target. Such a bibliography takes only the citations its
  // target selected and is passed over in the search by key.
  bool auto_target = true;
  bool contains(utils::PicoStr key) const {
    // The null test matters because sources may hold no decoded bibliography.
    return data->sources.bibliography && data->sources.bibliography->contains(key);
  }
};

// A run of citations from one group that go to the same bibliography. It becomes one citation
// request; cites and spans run in parallel, and there is at least one cite.
struct Subgroup {
  Location group;
  DerivedCslStyle style;
  std::vector<const CiteElem*> cites;
  std::vector<Span> spans;
};

struct Part {
  // A subgroup of bibliography `bib`, or a child of the group shown as it is.
  std::size_t bib = 0;
  // Position within subgroups[bib]. The requests are built in that order, so it is also the
  // position in the run's citations.
  std::size_t subgroup = 0;
  std::optional<Content> content;
};

// A group between assignment and rendering. Parts are in reading order, and a single error makes
// the whole group fail.
struct Prepared {
  Location group;
  Span span;
  std::vector<Part> parts;
  Diagnostics errors;
};

csl::Purpose purpose_of(std::optional<CitationForm> f) {
  // A missing form means a hidden citation. That is carried by the item's hidden flag, so the
  // purpose just falls back to Normal.
  if (!f) return csl::Purpose::Normal;
  switch (*f) {
    case CitationForm::Prose:
      return csl::Purpose::Prose;
    case CitationForm::Full:
      return csl::Purpose::Full;
    case CitationForm::Author:
      return csl::Purpose::Author;
    case CitationForm::Year:
      return csl::Purpose::Year;
    case CitationForm::Normal:
      break;
  }
  return csl::Purpose::Normal;
}

bool has_number_mark(const std::vector<csl::Piece>& pieces) {
  // An explicit stack takes the place of recursion. The visiting order does not matter, as only
  // the existence of a mark is asked for.
  std::vector<const csl::Piece*> stack;
  for (const auto& p : pieces) stack.push_back(&p);
  while (!stack.empty()) {
    const csl::Piece* p = stack.back();
    stack.pop_back();
    if (p->citation_number) return true;
    for (const auto& c : p->children) stack.push_back(&c);
  }
  return false;
}

// Derives a stable place for entry k from its bibliography's location: the same location and
// position give the same result in each run. The first entry hashes 1, the second 2. If the order
// of entries changes, the locations stay with the positions, not with the keys.
Location entry_location(Location bib, std::size_t k) {
  utils::StableHasher h;
  h.write_u128(bib.v);
  h.write_usize(k + 1);
  return Location{h.finish128()};
}

Content direct_link(Content body, Location loc, Span fallback) {
  // The span and the alternative text are read before body is moved into the link; afterwards body
  // must not be used.
  const Span span = body.span().is_detached() ? fallback : body.span();
  DirectLinkElem link;
  link.alt = std::optional<Str>(Str{SharedString(plain_text(body))});
  link.loc = loc;
  link.body = std::move(body);
  return Content::make(std::move(link)).spanned(span);
}

// Works in passes that depend on each other: find the targets, assign the citations, run the
// processor, render the bibliographies, then render the groups. Groups come last because their
// links need the entry locations from the bibliographies.
std::shared_ptr<const Works> generate_impl(const ValueList& elements, Engine& engine) {
  g_generations.fetch_add(1, std::memory_order_relaxed);
  auto works = std::make_shared<Works>();
  // Properties are read with this empty chain, so only what the elements carry themselves counts,
  // not styles around the call.
  const StyleChain none;

  // Targets.
  std::vector<Bib> bibs;
  // Maps the location of a targeted element to a bibliography's index. When two targets select the
  // same citation, try_emplace keeps the earlier bibliography.
  std::unordered_map<Location, std::size_t, LocationKey> targeted;
  for (const Value& v : elements) {
    const Content* c = v.get_if<Content>();
    // The assignment loop counts bibliographies by the same test, so that passed matches the
    // indices in bibs. Change both together.
    if (c == nullptr || !c->is<BibliographyElem>() || !c->location()) continue;
    const BibliographyElem* data = &c->elem_data<BibliographyElem>();
    Bib b{c, data, *c->location(), data->get_style(none), true};
    const auto target = b.data->get_target(none);
    b.auto_target = target.is_auto();
    if (!b.auto_target) {
      const ValueList found =
          engine.introspect(QueryIntrospection{target.custom_value().selector, c->span()});
      for (const Value& f : found) {
        const Content* m = f.get_if<Content>();
        // bibs.size() is the index this bibliography is about to get, since it is pushed only
        // after its target has been searched.
        if (m != nullptr && m->location()) targeted.try_emplace(*m->location(), bibs.size());
      }
    }
    bibs.push_back(std::move(b));
  }

  // Assignment and subgroups.
  std::vector<std::vector<Subgroup>> subgroups(bibs.size());
  std::vector<Prepared> prepared;
  // The number of bibliographies already met in elements. Thus bibs[passed] is the next one after
  // the current group, and bibs[passed - 1] the nearest before it.
  std::size_t passed = 0;
  for (const Value& v : elements) {
    const Content* c = v.get_if<Content>();
    if (c == nullptr) continue;
    if (c->is<BibliographyElem>()) {
      if (c->location()) ++passed;
      continue;
    }
    if (!c->is<CiteGroupElem>() || !c->location()) continue;
    Prepared p;
    p.group = *c->location();
    p.span = c->span();
    const auto& kids = c->elem_data<CiteGroupElem>().children;
    std::optional<std::size_t> open;  // the bibliography of the open run
    std::optional<std::size_t> last_cite;
    // Cuts the children into runs by bibliography. With A and B going to bibliography 0 and C to
    // 1, the children A, space, B, comma, C give the parts A+B, comma, C. The space inside a run
    // is dropped, as are children before the first and after the last citation; only what lies
    // between two runs is shown.
    for (std::size_t i = 0; i < kids.size(); ++i) {
      const Content& kid = kids[i];
      if (!kid.is<CiteElem>()) continue;
      const CiteElem& cite = kid.elem_data<CiteElem>();
      const utils::PicoStr key = cite.key.name;
      const Span span = kid.span().is_detached() ? c->span() : kid.span();
      std::optional<std::size_t> assigned;
      // A citation without a location cannot be targeted and goes through the search by key.
      const auto t = kid.location() ? targeted.find(*kid.location()) : targeted.end();
      // A target is binding: if that bibliography lacks the key, it is an error, even where
      // another one holds it.
      if (t != targeted.end()) {
        if (bibs[t->second].contains(key)) {
          assigned = t->second;
        } else {
          auto d = SourceDiagnostic::error(
              span, SharedString("key " + ticked(key) + " does not exist in the bibliography"));
          d.spanned_hint(SharedString("the citation was assigned to this bibliography"),
                         bibs[t->second].elem->span());
          p.errors.push_back(std::move(d));
        }
      } else {
        // With three bibliographies and passed at 1, this tries 1 and 2, and the loop after it
        // tries 0.
        for (std::size_t b = passed; b < bibs.size() && !assigned; ++b)
          if (bibs[b].auto_target && bibs[b].contains(key)) assigned = b;
        // The decrement sits in the condition so that the unsigned index can reach 0: from passed
        // 2 it tries 1, then 0.
        for (std::size_t b = passed; b-- > 0 && !assigned;)
          if (bibs[b].auto_target && bibs[b].contains(key)) assigned = b;
        if (!assigned) {
          if (bibs.empty()) {
            p.errors.push_back(
                SourceDiagnostic::error(span, "the document does not contain a bibliography"));
          } else {
            const Bib* holder = nullptr;
            // The two searches have covered each bibliography with an automatic target, so a
            // holder found here has a target of its own that left this citation out.
            for (const Bib& b : bibs)
              if (!holder && b.contains(key)) holder = &b;
            if (holder != nullptr) {
              auto d = SourceDiagnostic::error(span, "citation is not covered by any bibliography");
              d.spanned_hint(SharedString("a bibliography containing the key " + ticked(key) +
                                          " exists, but its `target` excludes this citation"),
                             holder->elem->span());
              p.errors.push_back(std::move(d));
            } else {
              p.errors.push_back(SourceDiagnostic::error(
                  span, SharedString("citation key " + ticked(key) + " is not present in " +
                                     (bibs.size() == 1 ? "the" : "any") + " bibliography")));
            }
          }
        }
      }
      if (assigned) {
        // Only the open run is extended. A citation that comes back to an earlier bibliography
        // after another one starts a new subgroup.
        if (open && *open == *assigned) {
          subgroups[*open].back().cites.push_back(&cite);
          subgroups[*open].back().spans.push_back(kid.span());
        } else {
          if (open) {
            // The open run is the last subgroup of its bibliography, so size() - 1 names it. This
            // has to be recorded before the new subgroup is pushed.
            p.parts.push_back(Part{*open, subgroups[*open].size() - 1, std::nullopt});
            for (std::size_t k = *last_cite + 1; k < i; ++k) p.parts.push_back(Part{0, 0, kids[k]});
          }
          const auto own = cite.get_style(none);
          Subgroup sg{p.group,
                      own.is_custom() ? own.custom_value() : bibs[*assigned].style,
                      {&cite},
                      {kid.span()}};
          subgroups[*assigned].push_back(std::move(sg));
          open = assigned;
        }
      }
      // Also set for a citation without a bibliography. Such a group already has an error, so its
      // parts are not shown.
      last_cite = i;
    }
    // Closes the last run, which no later citation has closed. A group without citations ends up
    // with no parts and renders as an empty sequence.
    if (open) p.parts.push_back(Part{*open, subgroups[*open].size() - 1, std::nullopt});
    prepared.push_back(std::move(p));
  }

  // Processor runs, one per bibliography.
  std::map<std::string, std::uint32_t> group_offsets;
  std::vector<std::optional<csl::RunOutput>> outputs(bibs.size());
  std::vector<std::optional<std::string>> run_errors(bibs.size());
  for (std::size_t b = 0; b < bibs.size(); ++b) {
    const Bib& bib = bibs[b];
    const auto group = bib.data->get_group(none);
    std::optional<std::string> group_key;
    if (group.is_auto()) {
      group_key = std::string();
    } else if (group.custom_value()) {
      // The leading equals sign keeps a named group apart from the key of the automatic group.
      // With no group at all, group_key stays empty and the numbering has offset 0.
      group_key = "=" + std::string(group.custom_value()->text.view());
    }
    // operator[] inserts 0 for a group met for the first time.
    const std::uint32_t offset = group_key ? group_offsets[*group_key] : 0;
    std::vector<csl::CitationRequest> requests;
    // The requests of the subgroups come first and in order, so that citations[i] of the output
    // belongs to subgroups[b][i].
    for (const Subgroup& sg : subgroups[b]) {
      csl::CitationRequest req;
      for (const CiteElem* cite : sg.cites) {
        csl::CitationItem item;
        // A citation was assigned here only after contains(key) held, so the bibliography pointer
        // is set and the entry exists. The item points into the bibliography's own storage.
        item.entry = bib.data->sources.bibliography->find(cite->key.name);
        const auto supplement = cite->get_supplement(none);
        item.locator = supplement.has_value();
        if (supplement) item.locator_text = plain_text(*supplement);
        const auto form = cite->get_form(none);
        // A citation without a form is still sent to the processor, marked as hidden, and is left
        // out when its group is rendered.
        item.hidden = !form.has_value();
        item.purpose = purpose_of(form);
        req.items.push_back(std::move(item));
      }
      // One request has one locale, taken from the first citation; front() is valid because a
      // subgroup is created with a citation in it.
      req.locale = csl_locale(sg.cites.front()->get_lang(none), sg.cites.front()->get_region(none));
      requests.push_back(std::move(req));
    }
    const std::string bib_locale = csl_locale(bib.data->get_lang(none), bib.data->get_region(none));
    // A full bibliography requests each of its entries once more as a hidden citation. These must
    // follow the subgroups' requests, or the positions of the visible citations would shift.
    if (bib.data->get_full(none) && bib.data->sources.bibliography) {
      for (const auto& [key, entry] : bib.data->sources.bibliography->entries()) {
        csl::CitationRequest req;
        csl::CitationItem item;
        item.entry = &entry;
        item.hidden = true;
        req.items.push_back(std::move(item));
        req.locale = bib_locale;
        requests.push_back(std::move(req));
      }
    }
    csl::Hooks hooks;
    hooks.cancel = engine.world.untracked().cancellation();
    auto out = csl::run(bib.style.derived.get(), requests,
                        csl::BibliographyRequest{bib_locale, offset}, hooks);
    // The error is kept instead of returned, so the other bibliographies still run. It is reported
    // later, at the bibliography and at the groups citing it. A failed run leaves the group's
    // offset unchanged.
    if (!out) {
      run_errors[b] = out.error().message;
      continue;
    }
    // Only a style that shows numbers uses them up. If the first numbered bibliography of a group
    // has 5 items, the next one gets offset 5; after one without number marks, the offset stays as
    // it was.
    if (group_key && out->bibliography) {
      bool numbered = false;
      for (const auto& item : out->bibliography->items) {
        if (has_number_mark(item.content) ||
            (item.first_field && has_number_mark({*item.first_field}))) {
          numbered = true;
          break;
        }
      }
      // The citations are searched only when the items showed no number, since a style may number
      // just the citations.
      for (std::size_t i = 0; i < out->citations.size() && !numbered; ++i)
        numbered = has_number_mark(out->citations[i]);
      if (numbered)
        group_offsets[*group_key] += static_cast<std::uint32_t>(out->bibliography->items.size());
    }
    outputs[b] = std::move(*out);
  }

  // Bibliographies and the places of their entries.
  std::unordered_map<utils::Hash128, Location, Hash128Key> entry_locations;
  // The bibliography's index is part of the key, so the same entry key in two bibliographies leads
  // to two places.
  const auto entry_key = [](std::size_t b, std::string_view key) {
    utils::StableHasher h;
    h.write_usize(b);
    h.write_str(key);
    return h.finish128();
  };
  for (std::size_t b = 0; b < bibs.size(); ++b) {
    const Bib& bib = bibs[b];
    const Span span = bib.elem->span();
    if (run_errors[b]) {
      works->bibliographies.emplace(bib.loc, std::unexpected(one_error(span, *run_errors[b])));
      continue;
    }
    // The run of this bibliography did not fail, so outputs[b] is set; what may be missing is the
    // bibliography within it.
    if (!outputs[b]->bibliography) {
      works->bibliographies.emplace(
          bib.loc, std::unexpected(one_error(span, style_unsuitable(bib.style.source))));
      continue;
    }
    // Gives each key the location of the first group that cites it in this bibliography; later
    // groups do not replace it.
    std::unordered_map<std::string, Location> first_citations;
    for (const Subgroup& sg : subgroups[b])
      for (const CiteElem* cite : sg.cites)
        first_citations.try_emplace(std::string(cite->key.name.resolve().view()), sg.group);
    auto rendered = std::make_shared<RenderedBibliography>();
    rendered->hanging_indent = outputs[b]->bibliography->hanging_indent;
    const CslRenderer renderer{&engine, span, {}, {}};
    std::optional<std::string> failed;
    const auto& items = outputs[b]->bibliography->items;
    for (std::size_t k = 0; k < items.size() && !failed; ++k) {
      RenderedEntry entry;
      if (items[k].first_field) {
        auto prefix = show_elem_child(renderer, *items[k].first_field, nullptr, false);
        if (!prefix) {
          failed = std::string(prefix.error().view());
          break;
        }
        entry.prefix = std::move(*prefix);
      }
      // This call is handed the prefix too, so the test for a prefix and the link around it come
      // after both calls.
      auto reference = show_elem_children(renderer, items[k].content, &entry.prefix, false);
      if (!reference) {
        failed = std::string(reference.error().view());
        break;
      }
      entry.reference = std::move(*reference);
      if (entry.prefix) {
        // The prefix links back to the first citation. An entry that is listed only because the
        // bibliography is full has no such place and keeps a plain prefix.
        if (const auto it = first_citations.find(items[k].key); it != first_citations.end())
          entry.prefix = direct_link(std::move(*entry.prefix), it->second, span);
      }
      entry.location = entry_location(bib.loc, k);
      // Recorded here for the link callback of the citation groups below. A repeated key would
      // keep its first place.
      entry_locations.try_emplace(entry_key(b, items[k].key), entry.location);
      rendered->entries.push_back(std::move(entry));
    }
    if (failed) {
      // One entry that cannot be rendered fails the whole bibliography, and the entries done so
      // far are dropped with rendered.
      works->bibliographies.emplace(bib.loc, std::unexpected(one_error(span, *failed)));
    } else {
      works->bibliographies.emplace(bib.loc, std::shared_ptr<const RenderedBibliography>(rendered));
    }
  }

  // Citation groups.
  for (Prepared& p : prepared) {
    // All the errors of a group are handed over together, and none of its parts are rendered.
    if (!p.errors.empty()) {
      works->citations.emplace(p.group, std::unexpected(std::move(p.errors)));
      continue;
    }
    std::vector<Content> seq;
    std::optional<Diagnostics> failed;
    for (const Part& part : p.parts) {
      if (part.content) {
        seq.push_back(*part.content);
        continue;
      }
      const Subgroup& sg = subgroups[part.bib][part.subgroup];
      bool visible = false;
      // A subgroup is skipped only if each of its citations is hidden; one visible citation is
      // enough to render it.
      for (const CiteElem* cite : sg.cites) visible = visible || cite->get_form(none).has_value();
      if (!visible) continue;
      // Takes the first attached span among the citations and falls back to that of the group.
      Span span = Span::detached();
      for (const Span& s : sg.spans)
        if (span.is_detached() && !s.is_detached()) span = s;
      if (span.is_detached()) span = p.span;
      if (run_errors[part.bib]) {
        failed = one_error(span, *run_errors[part.bib]);
        break;
      }
      const auto& citations = outputs[part.bib]->citations;
      const std::size_t index = part.subgroup;
      if (index >= citations.size()) continue;
      CslRenderer renderer{&engine, span, {}, {}};
      // The argument is a position within the subgroup, not within the group's children. The
      // callback refers to sg, which stays in place because subgroups is no longer changed.
      renderer.supplement = [&sg](std::uint32_t i) -> std::optional<Content> {
        if (i >= sg.cites.size()) return std::nullopt;
        return sg.cites[i]->get_supplement(StyleChain());
      };
      const std::size_t bib_index = part.bib;
      // Leads from a citation to its entry in the same bibliography. Without a recorded entry
      // there is no link, but the citation is still shown.
      renderer.link = [&, bib_index](std::uint32_t i) -> std::optional<Location> {
        if (i >= sg.cites.size()) return std::nullopt;
        const auto it =
            entry_locations.find(entry_key(bib_index, sg.cites[i]->key.name.resolve().view()));
        if (it == entry_locations.end()) return std::nullopt;
        return it->second;
      };
      auto content = show_elem_children(renderer, citations[index], nullptr, true);
      if (!content) {
        failed = one_error(span, std::string(content.error().view()));
        break;
      }
      bool inline_form = false;
      for (const CiteElem* cite : sg.cites) {
        const auto f = cite->get_form(none);
        // Form Normal and a missing form do not count. A subgroup with one Prose and one Normal
        // citation is therefore kept out of a footnote as a whole.
        inline_form = inline_form || (f && *f != CitationForm::Normal);
      }
      // The note is made per subgroup, so a group split between two bibliographies can give two
      // footnotes.
      if (sg.style.derived.is_note() && !inline_form) {
        FootnoteElem note;
        note.body = FootnoteBody{std::move(*content)};
        seq.push_back(Content::make(std::move(note)).spanned(span));
      } else {
        seq.push_back(std::move(*content));
      }
    }
    if (failed) {
      works->citations.emplace(p.group, std::unexpected(std::move(*failed)));
    } else {
      // A group whose citations are all hidden still gets a result, an empty sequence, so that
      // Works::citation finds it.
      works->citations.emplace(p.group, sequence(std::move(seq)));
    }
  }
  return works;
}

// Serves both the query for the elements and the query hash in Works::generate. They have to
// agree, or the cache key would stand for other elements than those processed.
Selector works_selector() {
  return Selector::any_of(
      {Selector::elem(BibliographyElem::elem()), Selector::elem(CiteGroupElem::elem())});
}

}  // namespace

ValueList BibliographyIntrospection::introspect(Engine&,
                                                const memo::Tracked<Introspector>& i) const {
  return introspector_query_values(i, works_selector());
}

SourceDiagnostic BibliographyIntrospection::diagnose(const History<Answer>&) const {
  return SourceDiagnostic::warning(span, "citations and bibliographies did not stabilize");
}

void BibliographyIntrospection::hash_answer(utils::StableHasher& h, const Answer& a) {
  // The answer is a plain list of queried values, so the hashing of an ordinary query fits it.
  QueryIntrospection::hash_answer(h, a);
}

SourceResult<std::shared_ptr<const Works>> Works::generate(Engine& engine, Span span) {
  // Runs on each call, outside the cached function, so the engine sees this introspection even
  // when the result comes from the cache.
  const ValueList elements = engine.introspect(BibliographyIntrospection{span});
  static auto& cache =
      memo::Cache<std::shared_ptr<const Works>, memo::Tracked<World>, memo::Tracked<Introspector>,
                  memo::Tracked<Traced>, memo::Tracked<Route>, memo::TrackedMut<Sink>>::make();
  // Every group and bibliography of an attempt asks with the same elements: their hash
  // comes from the introspector, which keeps it, instead of hashing them on each call.
  utils::StableHasher h;
  // The lambda captures library and elements, which are not among the tracked arguments, so both
  // have to enter the key by their hashes.
  h.write_u128(engine.library->hash128());
  h.write_u128(engine.introspector.untracked().query_hash(works_selector()));
  const Library* library = engine.library;
  // The route is copied into a local so that it lives until memoize has returned.
  const Route route_value = engine.route;
  const auto route = route_value.track();
  return memo::memoize(
      cache, h.finish128(),
      [&](memo::Tracked<World> world, memo::Tracked<Introspector> introspector,
          memo::Tracked<Traced> traced, memo::Tracked<Route> outer, memo::TrackedMut<Sink> sink) {
        // The inner engine is built from the handles given to the lambda, not from the outer
        // engine, so that what generate_impl reads and reports goes through them. Using the
        // captured engine here would bypass that.
        Engine inner(world, library, introspector, traced, sink, Route::nested(outer));
        return generate_impl(elements, inner);
      },
      engine.world, engine.introspector, engine.traced, route, engine.sink);
}

std::size_t Works::generations() { return g_generations.load(std::memory_order_relaxed); }

SourceResult<Content> Works::citation(Location group, Span span) const {
  // Returns the stored result, which may itself be the group's errors. The span serves only for
  // the case that the location is unknown.
  if (const auto it = citations.find(group); it != citations.end()) return it->second;
  return std::unexpected(Diagnostics({SourceDiagnostic::error(span, "citation could not be located")
                                          .with_hints({"this citation is not stably present in "
                                                       "the document",
                                                       "this can be caused by measurement or "
                                                       "introspection"})}));
}

SourceResult<std::shared_ptr<const RenderedBibliography>> Works::bibliography(Location bib,
                                                                              Span span) const {
  // As with citations, a stored failure is returned unchanged, and the not located error is for a
  // location absent from these works.
  if (const auto it = bibliographies.find(bib); it != bibliographies.end()) return it->second;
  return std::unexpected(
      Diagnostics({SourceDiagnostic::error(span, "bibliography could not be located")
                       .with_hints({"this bibliography is not stably present in the document",
                                    "this can be caused by measurement or introspection"})}));
}

SourceResult<Content> cite_group_realize(const Content& group, Engine& engine) {
  const auto loc = group.location();
  // Results are filed by location, so a group without one has nothing to look up.
  if (!loc) return std::unexpected(one_error(group.span(), "citation could not be located"));
  // Each group asks for the works of the whole document; the cache in generate keeps this from
  // being a full run per group.
  auto works = Works::generate(engine, group.span());
  if (!works) return std::unexpected(std::move(works.error()));
  return (*works)->citation(*loc, group.span());
}

SourceResult<Content> cite_group_construct(Engine&, Args& args) {
  auto children = expect<std::vector<Content>>(args, "children");
  if (!children) return std::unexpected(std::move(children.error()));
  return Content::make(CiteGroupElem{std::move(*children)});
}

// An automatic title becomes the localized word for bibliography, given content is used as it is,
// and an explicit none yields no heading at all.
std::optional<Content> bibliography_realize_title(const Content& bib, const StyleChain& styles) {
  const auto title = bib.elem_data<BibliographyElem>().get_title(styles);
  Content body;
  if (title.is_auto()) {
    TextElem t;
    t.text = Str{SharedString(text::localized_str_in(styles, "bibliography"))};
    body = Content::make(std::move(t));
  } else if (title.custom_value()) {
    body = *title.custom_value();
  } else {
    return std::nullopt;
  }
  HeadingElem heading;
  heading.body = std::move(body);
  // The depth is set on the heading itself, so it is not left to the surrounding styles.
  heading.depth = NonZero<std::uint64_t>{1};
  return Content::make(std::move(heading)).spanned(bib.span());
}

template <>
const ShowSet& capability_of<ShowSet, BibliographyElem>() {
  // The plus sign turns the captureless lambda into a plain function pointer.
  static const ShowSet cap{+[](const Content&, const StyleChain&) {
    Styles out;
    // An empty optional switches heading numbering off inside the bibliography, which also covers
    // the title made by bibliography_realize_title.
    out.set(HeadingElem::elem(), HeadingElem::k_numbering, std::optional<Numbering>());
    out.list.push_back(Style{PadElem::elem(),
                             PadElem::k_left,
                             Cast<Rel>::into(Rel{Ratio{0}, Length{0, 1.0}}),
                             Span::detached(),
                             {}});
    return out;
  }};
  return cap;
}

// Marks single citations as locatable. A bibliography's target selects them by location, so
// without one they would fall back to the search by key.
template <>
const Locatable& capability_of<Locatable, CiteElem>() {
  static const Locatable cap;
  return cap;
}

// Groups need a location of their own: generate_impl skips those without one, and
// cite_group_realize looks up its result by it.
template <>
const Locatable& capability_of<Locatable, CiteGroupElem>() {
  static const Locatable cap;
  return cap;
}

}  // namespace morvane::library
