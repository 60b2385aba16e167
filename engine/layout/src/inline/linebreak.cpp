/*
 * Breaks a paragraph's prepared text into lines, either first-fit or by the lowest total cost over
 * the whole paragraph. The optimized path lists the breakpoints once, then runs a cheap search
 * over prefix sums of glyph widths, and measures the breaking it picks with real lines to get an
 * upper bound on cost. A second search with real line metrics drops partial breakings dearer than
 * that bound. Both searches grow a table whose entry 0 stands for the start of the text, and the
 * result is read by following back links from the last entry, so breakpoints must arrive in text
 * order. The second search retries without a bound if it misses the end of the text, and falls
 * back to first-fit when cancelled.
 */
#include <atomic>
#include <cmath>
#include <limits>

#include "morvane/layout/lines.hpp"
#include "morvane/library/world.hpp"
#include "morvane/timing/timing.hpp"
#include "morvane/utils/utf8.hpp"

#include <unicode/uchar.h>

namespace morvane::layout::par {

namespace {

using shaping::ShapedGlyph;
using shaping::ShapedText;

// Dearer than any loose line: searches pass ratios capped at 10, whose badness is 100 * 1000 + 1 =
// 100001, about a tenth of this.
constexpr double kOverfullBadness = 1000001.0;
// Slack for rounding when summed costs are compared with the bound; without it the breaking that
// produced the bound could itself be rejected.
constexpr double kBoundTolerance = 0.001;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Running count for the whole process, added to by both searches. Relaxed adds are enough because
// no other data is published through it.
std::atomic<std::size_t> g_candidates{0};

// One NaN or infinity would spoil every later prefix sum, so such a value counts as zero.
double finite(double v) { return std::isfinite(v) ? v : 0.0; }

struct Metrics {
  double overfull_ratio = 0, estimate_overfull_ratio = 0;
  Abs estimated_hyphen_width;
  double hyphen_penalty = 135, runt_penalty = 100;

  explicit Metrics(const InlineConfig& c) {
    // Justified lines may use up all their shrink (-1), ragged ones none (0). The estimate already
    // calls a justified line overfull at half its shrink, which leaves room for its errors when
    // real lines are measured.
    overfull_ratio = c.justify ? -1.0 : 0.0;
    estimate_overfull_ratio = c.justify ? -0.5 : 0.0;
    const double h = 0.33 * c.font_size.to_raw();
    estimated_hyphen_width = Abs::raw(std::isfinite(h) ? h : 0.0);
    hyphen_penalty = 135 * library::text::Costs::or_full(c.costs.hyphenation).v;
    runt_penalty = 100 * library::text::Costs::or_full(c.costs.runt).v;
  }
};

// Factor on the hyphen penalty that grows when fewer than five are left on either side of the
// break: 2 before and 3 after give 1 + 0.15 * (3 + 2) = 1.75, while 5 or more on both sides give
// 1.
double shortness(const Breakpoint& b) {
  return 1 + 0.15 * (std::max(0, 5 - static_cast<int>(b.before)) +
                     std::max(0, 5 - static_cast<int>(b.after)));
}

// The overfull test comes first, so a line that is too wide is never excused by `short_ok`.
// Otherwise badness grows with the cube of the ratio: 0.5 gives 100 * 0.125 + 1 = 13.5.
double badness_of(double ratio, double overfull, bool short_ok) {
  if (ratio < overfull) return kOverfullBadness;
  if (short_ok) return 1;
  const double a = std::fabs(ratio);
  const double b = 100 * (a * a * a) + 1;
  return std::isnan(b) ? 1 : b;
}

double squared(double v) {
  const double c = v * v;
  return std::isnan(c) ? 0 : c;
}

// Squaring the sum makes penalties compound. With badness 1, a hyphen penalty of 135 and a
// shortness of 1, a hyphenated line costs 136 * 136 = 18496; if it also follows a line ending in a
// dash, it costs 271 * 271 = 73441.
std::pair<double, double> ratio_and_cost(const InlineConfig& config, const Metrics& m,
                                         std::optional<TrailingDash> previous_dash,
                                         const LineMetrics& l, const Breakpoint& b,
                                         bool single_piece, Abs width) {
  const auto& a = l.adjustability;
  const double ratio = raw_ratio(config, a.justifiables, width, l.width, a.stretch, a.shrink).first;
  const bool mandatory = b.kind == BreakKind::Mandatory;
  const double badness = badness_of(ratio, m.overfull_ratio, mandatory && ratio >= 0 && !l.justify);
  double penalty = 0;
  if (mandatory && single_piece) penalty += m.runt_penalty;
  if (b.kind == BreakKind::Hyphen) penalty += m.hyphen_penalty * shortness(b);
  if (l.trailing_dash && previous_dash) penalty += m.hyphen_penalty;
  return {ratio, squared(badness + penalty)};
}

// Running totals of one quantity over the text's bytes: entry i is the total through
// byte i.
class Cumulative {
 public:
  explicit Cumulative(std::size_t n) { sums_.reserve(n); }
  void push_total() { sums_.push_back(total_); }
  void add(double v) { total_ += v; }
  // Trims or pads with the current total until there are exactly `m` entries, so that an index
  // keeps matching its byte offset whatever ranges the glyphs covered.
  void adjust(std::size_t m) {
    if (m < sums_.size())
      sums_.resize(m);
    else
      sums_.resize(m, total_);
  }
  // The total of the bytes before offset `i`.
  double at(std::size_t i) const {
    // Offset i reads entry i - 1, and offsets past the end read the last total. With one-byte
    // glyphs 5 and 7 wide the entries are 5 and 12, so the range from 1 to 2 measures 12 - 5 = 7.
    if (i == 0 || sums_.empty()) return 0;
    return sums_[std::min(i, sums_.size()) - 1];
  }

 private:
  std::vector<double> sums_;
  double total_ = 0;
};

struct Estimates {
  Cumulative width, stretch, shrink, justifiables;
  // Whether no width or stretch is negative (nor any width infinite), so that a line
  // starting later is never wider nor stretches more.
  bool monotone = true;

  explicit Estimates(const Preparation& p)
      : width(p.text.size()),
        stretch(p.text.size()),
        shrink(p.text.size()),
        justifiables(p.text.size()) {
    for (const Preparation::Entry& e : p.items) {
      if (const auto* t = std::get_if<ShapedText>(&e.item.v)) {
        for (const ShapedGlyph& g : t->glyphs.kept()) {
          const double size = g.size.to_raw();
          const double w = finite(g.x_advance.get() * size);
          width.add(w);
          const auto& a = g.adjustability;
          const double st = finite((a.stretch_left.get() + a.stretch_right.get()) * size);
          stretch.add(st);
          if (w < 0 || st < 0) monotone = false;
          shrink.add(finite((a.shrink_left.get() + a.shrink_right.get()) * size));
          justifiables.add(g.is_justifiable ? 1 : 0);
          // The glyph's full amounts are added before its bytes are pushed, so an offset inside a
          // multi-byte glyph already counts all of it.
          for (std::size_t k = g.start; k < g.end; ++k) {
            width.push_total();
            stretch.push_total();
            shrink.push_total();
            justifiables.push_total();
          }
        }
      } else {
        // Items other than text have no stretch, shrink or justifiable glyphs here, and kinds
        // without a fixed width count as zero.
        double w = 0;
        if (const auto* a = std::get_if<Absolute>(&e.item.v))
          w = a->amount.to_raw();
        else if (const auto* f = std::get_if<Frame>(&e.item.v))
          w = f->width().to_raw();
        width.add(w);
        // Written as a negation so that NaN also clears the flag.
        if (!(w >= 0 && std::isfinite(w))) monotone = false;
        for (std::size_t k = e.start; k < e.end; ++k) {
          width.push_total();
          stretch.push_total();
          shrink.push_total();
          justifiables.push_total();
        }
      }
      // The next item's first byte must land at index `e.end`, so all four sums are brought to
      // that length before moving on.
      width.adjust(e.end);
      stretch.adjust(e.end);
      shrink.adjust(e.end);
      justifiables.adjust(e.end);
    }
  }
};

// The offset moved back over trailing white space, not past `floor`.
std::size_t visible_end(std::string_view text, std::size_t floor, std::size_t end) {
  while (end > floor) {
    const auto d = utils::decode_utf8_before(text.substr(0, end), end);
    if (!u_hasBinaryProperty(static_cast<UChar32>(d.scalar), UCHAR_WHITE_SPACE)) break;
    // The cap keeps `end` from passing below `floor` if the decoded character begins before it.
    end -= std::min(d.length, end - floor);
  }
  return end;
}

// The cheapest estimated breaking found that ends at `end`. `start_entry` is the table index of
// the entry where its last line begins, and `single_piece` records that this line spans just one
// breakpoint interval.
struct EstimateEntry {
  std::size_t start_entry = 0;
  double total_cost = 0;
  std::size_t end = 0;
  Breakpoint breakpoint{0, BreakKind::Mandatory};
  bool single_piece = false;
};

// Returns the real cost of the breaking that the estimate prefers, or infinity if one of its lines
// turns out overfull. Since that breaking can be built, its cost is a usable ceiling for
// `bounded`.
double approximate_bound(library::Engine& engine, const Preparation& p, const Metrics& m, Abs width,
                         std::span<const Breakpoint> bps) {
  const timing::TimingScope scope("linebreak_optimized_approximate");
  const InlineConfig& config = *p.config;
  const Estimates est(p);
  std::vector<EstimateEntry> table;
  table.push_back(EstimateEntry{});
  // Entries before `active` can no longer start a line. `previous_end` is the end of the preceding
  // breakpoint, which is how a line made of a single piece is recognised.
  std::size_t active = 0, previous_end = 0, candidates = 0;
  // Past a line looser than the best so far, later starts give looser lines still and
  // cost no less, with no negative widths, stretch or hyphen penalty; but for the last line,
  // whose looseness costs nothing.
  const double half_em = 0.5 * config.font_size.to_raw();
  // A half em of zero or less would upset the order of ratios above 1, where `raw_ratio` divides
  // by it.
  const bool stops = est.monotone && m.hyphen_penalty >= 0 && std::isfinite(half_em) && half_em > 0;
  const auto step = [&](const Breakpoint& b) {
    std::optional<std::size_t> best;
    double best_total = 0;
    // Where the line's visible text ends does not depend on where it starts, but for
    // not reaching back before the start.
    const std::size_t visible = visible_end(p.text, 0, b.end);
    // Leaves out the penalties that depend on the start, so it is a floor for every start of this
    // line.
    const double least_penalty = b.kind == BreakKind::Hyphen ? m.hyphen_penalty * shortness(b) : 0;
    for (std::size_t i = active; i < table.size(); ++i) {
      ++candidates;
      const EstimateEntry& e = table[i];
      const std::size_t start = e.end;
      const std::size_t vis = std::max(visible, start);
      double w = est.width.at(vis) - est.width.at(start);
      if (b.kind == BreakKind::Hyphen) w += m.estimated_hyphen_width.to_raw();
      const double st = est.stretch.at(vis) - est.stretch.at(start);
      const double sh = est.shrink.at(vis) - est.shrink.at(start);
      const double js = est.justifiables.at(vis) - est.justifiables.at(start);
      const double ratio = raw_ratio(config, static_cast<std::size_t>(std::max(js, 0.0)), width,
                                     Abs::raw(w), Abs::raw(st), Abs::raw(sh))
                               .first;
      const bool mandatory = b.kind == BreakKind::Mandatory;
      const double badness = badness_of(ratio, m.estimate_overfull_ratio, mandatory && ratio >= 0);
      double penalty = 0;
      if (mandatory && e.end == previous_end) penalty += m.runt_penalty;
      if (b.kind == BreakKind::Hyphen) {
        penalty += m.hyphen_penalty * shortness(b);
        if (e.breakpoint.kind == BreakKind::Hyphen) penalty += m.hyphen_penalty;
      }
      const double total = squared(badness + penalty) + e.total_cost;
      // Retirement uses the exact limit, not the estimate's. A justified line at ratio -0.7 is
      // costed as overfull, yet its start stays available. Testing `i == active` means that starts
      // are retired strictly from the front.
      if (ratio < m.overfull_ratio && i == active) ++active;
      // Ties go to the later start, hence to the shorter last line.
      if (!best || total <= best_total) {
        best = i;
        best_total = total;
      }
      // With a best total of 200 and no penalty, a ratio of 0.6 has badness 22.6, whose square of
      // about 511 already exceeds 200, so the remaining starts are not weighed.
      if (stops && !mandatory && ratio > 0 && squared(badness + least_penalty) > best_total) break;
    }
    // No later line may reach back across a mandatory break. This is set before the new entry is
    // pushed, so that entry becomes the first active one.
    if (b.kind == BreakKind::Mandatory) active = table.size();
    if (best)
      table.push_back(EstimateEntry{*best, best_total, b.end, b, table[*best].end == previous_end});
    previous_end = b.end;
  };
  for (const Breakpoint& b : bps) step(b);
  g_candidates.fetch_add(candidates, std::memory_order_relaxed);
  // The estimated breaking measured with real lines.
  std::vector<std::size_t> chain;
  // Collects the lines last to first, and stops at entry 0, which is no line itself. The loop
  // below therefore runs in reverse, as measuring a line needs the one before it.
  for (std::size_t i = table.size() - 1; i != 0; i = table[i].start_entry) chain.push_back(i);
  double bound = 0;
  std::optional<Line> prev;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const EstimateEntry& e = table[*it];
    Line l =
        line(engine, p, table[e.start_entry].end, e.end, e.breakpoint, prev ? &*prev : nullptr);
    const auto [ratio, cost] = ratio_and_cost(config, m, prev ? prev->trailing_dash : std::nullopt,
                                              metrics_of(l), e.breakpoint, e.single_piece, width);
    // An infinite bound turns off all pruning in `bounded`, since no total compares greater than
    // it.
    if (ratio < m.overfull_ratio) return kInf;
    bound += cost;
    prev = std::move(l);
  }
  return bound;
}

// A line is built only when it is kept in the end, or to measure it; its dash is all the
// search and the next line's measuring need of it, unless it ends in a hard hyphen, which
// the next line may repeat: such a line is built at once.
struct Entry {
  std::optional<Line> line;
  std::optional<TrailingDash> dash;
  std::size_t start_entry = 0;
  double total_cost = 0;
  std::size_t end = 0;
  Breakpoint breakpoint{0, BreakKind::Mandatory};
  // The sums of the last line weighed from here, which the next one goes on from.
  LineReading::Partial partial;
};

// Same search as the estimate, but with real line metrics and with partial breakings above `bound`
// discarded. A finite bound may leave breakpoints without an entry.
std::vector<Line> bounded(library::Engine& engine, const Preparation& p, const Metrics& m,
                          Abs width, double bound, std::span<const Breakpoint> bps) {
  const timing::TimingScope scope("linebreak_optimized_bounded");
  const InlineConfig& config = *p.config;
  std::vector<Entry> table;
  table.push_back(Entry{});
  std::size_t active = 0, previous_end = 0, seen = 0, weighed = 0;
  const std::atomic<bool>* cancel = engine.world.untracked().cancellation();
  bool cancelled = false;
  LineReading reading(true);
  // What `line` reads of a previous line that is not built: its dash.
  Line standin;
  // The result may point to the shared `standin`, which the next call overwrites, so it must be
  // used at once and not stored.
  const auto previous = [&](const Entry& e) -> const Line* {
    if (e.line) return &*e.line;
    standin.trailing_dash = e.dash;
    return &standin;
  };
  const auto step = [&](const Breakpoint& b) {
    // A cancelled compilation stops searching; its lines are thrown away anyway.
    if (cancelled ||
        (++seen % 1000 == 0 && cancel != nullptr && cancel->load(std::memory_order_relaxed))) {
      cancelled = true;
      return;
    }
    // Once a start gives a loose line with no negative width, that line's cost serves as the floor
    // for later starts. With a bound of 1000 and a floor of 400, an entry that already costs 700
    // is skipped without being measured.
    bool pruning = false;
    double lower = 0;
    // Candidates are weighed by their metrics; only the kept one is built as a line, unless
    // measuring it needed the line anyway.
    std::optional<std::size_t> best;
    double best_total = 0;
    std::optional<Line> best_line;
    std::optional<TrailingDash> best_dash;
    for (std::size_t i = active; i < table.size(); ++i) {
      Entry& e = table[i];
      // Skips rather than stops, because entries are ordered by position and not by cost: a later
      // one may still be cheap enough.
      if (pruning && e.total_cost + lower > bound + kBoundTolerance) continue;
      ++weighed;
      const bool single_piece = e.end == previous_end;
      std::optional<Line> attempt;
      LineMetrics lm;
      if (reading.read(engine, p, e.end, b.end, b, e.dash)) {
        lm = reading.sum(e.partial);
      } else {
        attempt = line(engine, p, e.end, b.end, b, previous(e));
        lm = metrics_of(*attempt);
      }
      const auto [ratio, cost] = ratio_and_cost(config, m, e.dash, lm, b, single_piece, width);
      // Comes before the bound check so that an overfull start is retired even when its total is
      // rejected.
      if (ratio < m.overfull_ratio && i == active) ++active;
      const double total = e.total_cost + cost;
      if (!pruning && ratio > 0 && !lm.negative_width) {
        pruning = true;
        lower = cost;
      }
      // Line costs are squares and never negative, so a partial breaking above the bound cannot
      // come back under it.
      if (total > bound + kBoundTolerance) continue;
      if (!best || total <= best_total) {
        best = i;
        best_total = total;
        best_line = std::move(attempt);
        best_dash = lm.trailing_dash;
      }
    }
    if (b.kind == BreakKind::Mandatory) active = table.size();
    if (best) {
      Entry kept{std::move(best_line), best_dash, *best, best_total, b.end, b, {}};
      if (!kept.line && kept.dash == TrailingDash::HardHyphen)
        kept.line = line(engine, p, table[*best].end, b.end, b, previous(table[*best]));
      table.push_back(std::move(kept));
    }
    // Advances even if no entry was kept. The next breakpoint then finds no start at this offset,
    // and none of its lines counts as a single piece.
    previous_end = b.end;
  };
  for (const Breakpoint& b : bps) {
    step(b);
    if (cancelled) break;
  }
  g_candidates.fetch_add(weighed, std::memory_order_relaxed);
  // First-fit still gives the caller lines for the whole text.
  if (cancelled) return linebreak_simple(engine, p, width);
  if (table.back().end != p.text.size()) {
    // Without a bound every opportunity gets an entry; the first-fit lines stand in
    // should that ever fail.
    if (std::isinf(bound)) return linebreak_simple(engine, p, width);
    // Recurses at most once, as the infinite bound is caught by the check above.
    return bounded(engine, p, m, width, kInf, bps);
  }
  std::vector<std::size_t> chain;
  for (std::size_t i = table.size() - 1; i != 0; i = table[i].start_entry) chain.push_back(i);
  std::vector<Line> out;
  out.reserve(chain.size());
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    Entry& e = table[*it];
    if (!e.line) {
      const Entry& from = table[e.start_entry];
      // Once a line has been moved into `out`, its table entry holds just the emptied remains, so
      // later lines must take `out.back()` as their previous line. The first line starts from
      // entry 0, which has no dash.
      e.line = line(engine, p, from.end, e.end, e.breakpoint,
                    out.empty() ? previous(from) : &out.back());
    }
    out.push_back(std::move(*e.line));
  }
  return out;
}

// Gives an empty paragraph one line instead of none.
Line empty_line(library::Engine& engine, const Preparation& p) {
  return line(engine, p, 0, 0, Breakpoint{0, BreakKind::Mandatory}, nullptr);
}

}  // namespace

// Returns how far a line must stretch (positive) or shrink (negative) as a share of what it can,
// first limited to -2 through 10, then with just the lower limit. A gap of 6 with 12 of stretch
// gives 0.5.
std::pair<double, double> raw_ratio(const InlineConfig& config, std::size_t justifiables,
                                    Abs available, Abs line_width, Abs stretch, Abs shrink) {
  double delta = (available - line_width).to_raw();
  // Rounding noise must not count as a gap: a tiny negative delta with no shrink would divide to
  // minus infinity and make a line that fits look overfull.
  if (std::fabs(delta) < Abs::kEpsilon) delta = 0;
  const double adjustability = std::max(delta < 0 ? shrink.to_raw() : stretch.to_raw(), 0.0);
  double ratio = delta / adjustability;
  if (std::isnan(ratio)) ratio = 0;
  if (ratio > 1) {
    const double half_em = 0.5 * config.font_size.to_raw();
    // Beyond full stretch, the excess is shared among the justifiable glyphs and measured in half
    // ems. A gap of 20 with stretch 4, four justifiables and font size 10 gives 1 + (16 / 4) / 5 =
    // 1.8.
    ratio = 1 + ((delta - adjustability) /
                 static_cast<double>(std::max<std::size_t>(justifiables, 1))) /
                    half_em;
    if (std::isnan(ratio)) ratio = 0;
  }
  ratio = std::max(ratio, -2.0);
  return {std::min(ratio, 10.0), ratio};
}

// First-fit: remembers the furthest break that fits and ends the line there once a later one does
// not. At width 100, with breaks at 40, 90 and 130, the first line ends at 90 and the next is
// measured from there.
std::vector<Line> linebreak_simple(library::Engine& engine, const Preparation& p, Abs width) {
  const timing::TimingScope scope("linebreak_simple");
  std::vector<Line> out;
  if (p.text.empty()) {
    out.push_back(empty_line(engine, p));
    return out;
  }
  // A candidate that surely fits is not built: only the last one before the line fills
  // is kept, and it is built when the line ends, with the same previous line.
  const WidthBounds bounds(p, library::world_book(engine.world).infos().empty());
  // `line` stays empty when the bounds alone proved the fit.
  struct Pending {
    Breakpoint breakpoint;
    std::optional<Line> line;
  };
  std::size_t start = 0;
  std::optional<Pending> pending;
  breakpoints(p, [&](const Breakpoint& b) {
    const Line* prev = out.empty() ? nullptr : &out.back();
    std::optional<Line> attempt;
    // Reads `start` and `prev` by reference, so the second call below measures the same break from
    // the new line's start.
    const auto measure = [&] {
      if (bounds.surely_fits(p, start, b.end, b, prev, width)) return true;
      attempt = line(engine, p, start, b.end, b, prev);
      return width.fits(attempt->width);
    };
    bool fits = measure();
    if (!fits && pending) {
      out.push_back(pending->line ? std::move(*pending->line)
                                  : line(engine, p, start, pending->breakpoint.end,
                                         pending->breakpoint, prev));
      start = pending->breakpoint.end;
      pending.reset();
      // The push made a new previous line and may have moved the vector's storage, so the old
      // pointer must be replaced.
      prev = &out.back();
      // If the second measurement is settled by the bounds, it builds nothing; a line left over
      // from the old start would then be emitted in its place.
      attempt.reset();
      fits = measure();
    }
    if (b.kind != BreakKind::Mandatory && fits) {
      pending.emplace(Pending{b, std::move(attempt)});
      return;
    }
    // Reached for a mandatory break, or for a piece too wide even on its own, which is emitted
    // overfull so that the text still advances.
    out.push_back(attempt ? std::move(*attempt) : line(engine, p, start, b.end, b, prev));
    start = b.end;
    pending.reset();
  });
  // The tail is still waiting if the last breakpoint was not mandatory.
  if (pending) {
    const Line* prev = out.empty() ? nullptr : &out.back();
    out.push_back(pending->line
                      ? std::move(*pending->line)
                      : line(engine, p, start, pending->breakpoint.end, pending->breakpoint, prev));
  }
  return out;
}

std::vector<Line> linebreak_optimized(library::Engine& engine, const Preparation& p, Abs width) {
  const timing::TimingScope scope("linebreak_optimized");
  if (p.text.empty()) {
    std::vector<Line> out;
    out.push_back(empty_line(engine, p));
    return out;
  }
  const Metrics m(*p.config);
  // Both searches walk the same opportunities: found once, with their hyphenation.
  const std::vector<Breakpoint> bps = breakpoints(p);
  const double bound = approximate_bound(engine, p, m, width, bps);
  return bounded(engine, p, m, width, bound, bps);
}

std::vector<Line> linebreak(library::Engine& engine, const Preparation& p, Abs width) {
  if (p.config->linebreaks == library::Linebreaks::Optimized)
    return linebreak_optimized(engine, p, width);
  return linebreak_simple(engine, p, width);
}

// Includes the work of cancelled searches and of both runs when a bounded search is repeated.
std::size_t optimized_candidates() { return g_candidates.load(); }

}  // namespace morvane::layout::par
