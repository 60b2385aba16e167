// Stroke expansion in three streaming stages: flattening cuts each segment into chords
// (uniform parameter steps, their count from Wang's bound on the second derivative), the
// dasher cuts the chords into dashes by arc length, and the stroker offsets each dash or
// undashed subpath to both sides with joins and caps, handing the outline to a sink.
//
// Directions matter more than positions: a chord's direction can be far off the curve's
// tangent where the curve bends sharply at low speed, and offsetting a chord along its
// own normal then pokes out of the stroke by that angle times half the width, worst at
// butt ends and where the curve bends more tightly than the stroke is wide. So every
// chord end is offset along the curve's exact normal there, which puts each offset point
// on the true offset curve, and chords are cut finer where the tangent turns by more
// than √(2·tolerance / half width) across one, which keeps the straight pieces between
// offset points within a quarter of the tolerance of the offset curve between them.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "segments.hpp"
#include "vec.hpp"

namespace morvane::curves {

namespace {

// Chords per segment: past this, huge segments are flattened more coarsely rather than
// without end (it still meets 0.01 for segments bending by up to about 30,000 units).
constexpr int kMaxChords = 2048;
// Dash changes per expansion: past this, the rest of the path is stroked solid, so a
// pattern far finer than the path is long still ends.
constexpr std::size_t kMaxDashChanges = std::size_t{1} << 22;
// Cubic pieces per quarter arc at the most, however wide the stroke.
constexpr int kMaxArcPieces = 64;

enum class Side : std::uint8_t { Left, Right, Tail };

// One chord and the curve's tangents at its two ends.
struct Chord {
  Vec2 a, b;
  Vec2 da, db;
  const Segment* seg;  // the segment it is part of
  double t0, t1;       // its parameter range there
  // Whether `a` lies inside its segment, where the curve has no corner: the offsets of
  // the chords meeting there are joined round whatever the stroke's join, since a miter
  // would overshoot the true offset curve by about w·θ²/16 and a bevel fall short by as
  // much (θ the turn between the chords).
  bool inside;
};

// ---- sinks

// The box of everything the stroker emits.
class BoundsSink {
 public:
  void begin(Vec2 left, Vec2 right) {
    box_.add(left);
    box_.add(right);
    cur_[0] = left;
    cur_[1] = right;
    right_start_ = right;
  }
  void line(Side s, Vec2 p) {
    box_.add(p);
    cur_[static_cast<int>(s)] = p;
  }
  // An arc of at most a quarter turn from the side's current point to `p` around `c`.
  void arc(Side s, Vec2 c, double r, Vec2 p, bool positive) {
    Vec2& from = cur_[static_cast<int>(s)];
    const Vec2 a = from - c, b = p - c;
    const Vec2 axes[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (const Vec2 d : axes) {
      const bool inside =
          positive ? cross(a, d) > 0 && cross(d, b) > 0 : cross(a, d) < 0 && cross(d, b) < 0;
      if (inside) box_.add(c + d * r);
    }
    box_.add(p);
    from = p;
  }
  void flip() { cur_[2] = right_start_; }
  void finish_open() {}
  void finish_closed() {}
  Rect get() const { return box_.get(); }

 private:
  BoxAcc box_;
  Vec2 cur_[3];
  Vec2 right_start_;
};

// The outline as a path: the left side forwards, the right side backwards.
class PathSink {
 public:
  PathSink(Path& out, double tolerance) : out_(out), tolerance_(tolerance) {}

  void begin(Vec2 left, Vec2 right) {
    out_.move_to(left);
    left_cur_ = left;
    right_start_ = right;
    right_.clear();
  }
  void line(Side s, Vec2 p) {
    if (s == Side::Right) {
      right_.push_back(Item{p, {}, 0, false, false});
      return;
    }
    out_.line_to(p);
    left_cur_ = p;
  }
  void arc(Side s, Vec2 c, double r, Vec2 p, bool positive) {
    if (s == Side::Right) {
      right_.push_back(Item{p, c, r, positive, true});
      return;
    }
    emit_arc(left_cur_, c, r, p, positive);
    left_cur_ = p;
  }
  // The right side, backwards, ends where the start cap begins.
  void flip() {
    emit_right_reversed();
    left_cur_ = right_start_;
  }
  void finish_open() { out_.close(); }
  void finish_closed() {
    out_.close();
    const Vec2 last = right_.empty() ? right_start_ : right_.back().p;
    out_.move_to(last);
    left_cur_ = last;
    emit_right_reversed();
    out_.close();
  }

 private:
  struct Item {
    Vec2 p, c;
    double r;
    bool positive;
    bool is_arc;
  };

  void emit_right_reversed() {
    Vec2 cur = right_.empty() ? right_start_ : right_.back().p;
    for (std::size_t i = right_.size(); i-- > 0;) {
      const Vec2 to = i > 0 ? right_[i - 1].p : right_start_;
      const Item& it = right_[i];
      if (it.is_arc) {
        emit_arc(cur, it.c, it.r, to, !it.positive);
      } else {
        out_.line_to(to);
      }
      cur = to;
    }
  }

  // Cubic pieces, each within the tolerance of the circle: a quarter arc's cubic is off
  // by about 2.7e-4 of the radius, and the error falls with the sixth power of the angle.
  void emit_arc(Vec2 from, Vec2 c, double r, Vec2 to, bool positive) {
    const Vec2 a = from - c, b = to - c;
    const double angle = std::atan2(std::fabs(cross(a, b)), dot(a, b));
    if (!(angle > 0) || !(r > 0) || !std::isfinite(r)) {
      out_.line_to(to);
      return;
    }
    const double need = std::pow(2.7e-4 * r / tolerance_, 1.0 / 6.0);
    const int pieces = !(need < kMaxArcPieces) ? kMaxArcPieces : std::max(1, int(std::ceil(need)));
    const double step = angle / pieces;
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    const double cs = std::cos(step), sn = positive ? std::sin(step) : -std::sin(step);
    Vec2 u = a;
    for (int i = 0; i < pieces; ++i) {
      const Vec2 v = i + 1 == pieces ? b : Vec2{u.x * cs - u.y * sn, u.x * sn + u.y * cs};
      const Vec2 tu = positive ? turn_pos(u) : turn_neg(u);
      const Vec2 tv = positive ? turn_pos(v) : turn_neg(v);
      out_.cubic_to(c + u + tu * k, c + v - tv * k, c + v);
      u = v;
    }
  }

  Path& out_;
  double tolerance_;
  Vec2 left_cur_;
  Vec2 right_start_;
  std::vector<Item> right_;
};

// ---- the stroker: one open piece or closed loop at a time

template <class Sink>
class Stroker {
 public:
  Stroker(Sink& sink, const StrokeStyle& style) : sink_(sink), style_(style) {
    h_ = std::fabs(style.width) / 2;
  }

  void chord(const Chord& c) {
    const Vec2 na = turn_pos(c.da), nb = turn_pos(c.db);
    if (!started_) {
      started_ = true;
      first_a_ = c.a;
      first_da_ = c.da;
      sink_.begin(c.a + na * h_, c.a - na * h_);
    } else {
      join(c.a, prev_db_, c.da, c.inside ? Join::Round : style_.join);
    }
    sink_.line(Side::Left, c.b + nb * h_);
    sink_.line(Side::Right, c.b - nb * h_);
    prev_b_ = c.b;
    prev_db_ = c.db;
  }

  void finish(bool closed) {
    if (!started_) return;
    started_ = false;
    if (closed) {
      join(first_a_, prev_db_, first_da_, style_.join);
      sink_.finish_closed();
      return;
    }
    end_cap(prev_b_, prev_db_);
    sink_.flip();
    start_cap(first_a_, first_da_);
    sink_.finish_open();
  }

 private:
  // From the incoming offsets at p (direction d1) to the outgoing ones (d2).
  void join(Vec2 p, Vec2 d1, Vec2 d2, Join kind) {
    const Vec2 n1 = turn_pos(d1), n2 = turn_pos(d2);
    const double cr = cross(d1, d2), dt = dot(d1, d2);
    if (dt > 0 && std::fabs(cr) <= 1e-12) {
      sink_.line(Side::Left, p + n2 * h_);
      sink_.line(Side::Right, p - n2 * h_);
      return;
    }
    // Turning in the positive sense puts the outer corner on the right.
    const bool outer_right = cr > 0;
    const double s = outer_right ? -1 : 1;
    const Side outer = outer_right ? Side::Right : Side::Left;
    const Side inner = outer_right ? Side::Left : Side::Right;
    sink_.line(inner, p - n2 * (s * h_));
    const Vec2 to = p + n2 * (s * h_);
    switch (kind) {
      case Join::Bevel:
        sink_.line(outer, to);
        return;
      case Join::Round:
        round(outer, p, n1 * s, n2 * s, cr > 0);
        return;
      case Join::Miter: {
        // The miter is 1 / cos(θ/2) widths long for a turn by θ.
        const double one_plus = 1 + dt;
        if (one_plus > 1e-12 && std::sqrt(2 / one_plus) <= style_.miter_limit) {
          sink_.line(outer, p + (n1 + n2) * (s * h_ / one_plus));
        }
        sink_.line(outer, to);
        return;
      }
    }
  }

  // The arc around p from direction u to v (unit vectors), split where it passes a
  // quarter turn so every piece the sink sees is at most that.
  void round(Side side, Vec2 p, Vec2 u, Vec2 v, bool positive) {
    if (dot(u, v) < 0) {
      // Halfway round: a quarter turn of u − v, which stays well defined when v ≈ −u.
      Vec2 mid = unit(positive ? turn_pos(u - v) : turn_neg(u - v));
      if (is_zero(mid)) mid = positive ? turn_pos(u) : turn_neg(u);
      sink_.arc(side, p, h_, p + mid * h_, positive);
    }
    sink_.arc(side, p, h_, p + v * h_, positive);
  }

  void end_cap(Vec2 p, Vec2 d) {
    const Vec2 n = turn_pos(d);
    switch (style_.end_cap) {
      case Cap::Butt:
        break;
      case Cap::Square:
        sink_.line(Side::Left, p + (n + d) * h_);
        sink_.line(Side::Left, p + (d - n) * h_);
        break;
      case Cap::Round:
        sink_.arc(Side::Left, p, h_, p + d * h_, false);
        sink_.arc(Side::Left, p, h_, p - n * h_, false);
        return;
    }
    sink_.line(Side::Left, p - n * h_);
  }

  // On the tail, from the right side's start back to the left side's start.
  void start_cap(Vec2 p, Vec2 d) {
    const Vec2 n = turn_pos(d);
    switch (style_.start_cap) {
      case Cap::Butt:
        break;
      case Cap::Square:
        sink_.line(Side::Tail, p - (n + d) * h_);
        sink_.line(Side::Tail, p + (n - d) * h_);
        break;
      case Cap::Round:
        sink_.arc(Side::Tail, p, h_, p - d * h_, false);
        sink_.arc(Side::Tail, p, h_, p + n * h_, false);
        return;
    }
    sink_.line(Side::Tail, p + n * h_);
  }

  Sink& sink_;
  const StrokeStyle& style_;
  double h_ = 0;
  bool started_ = false;
  Vec2 first_a_, first_da_, prev_b_, prev_db_;
};

// ---- the dasher: cuts chords by arc length and hands pieces to the stroker

template <class Sink>
class Dasher {
 public:
  Dasher(Stroker<Sink>& stroker, const StrokeStyle& style) : stroker_(stroker) {
    // Negative lengths count as zero; a pattern with no length at all strokes solid.
    double period = 0;
    for (const double d : style.dash) period += std::fmax(d, 0);
    count_ = style.dash.size() % 2 == 1 ? style.dash.size() * 2 : style.dash.size();
    period *= count_ == style.dash.size() ? 1 : 2;
    dashed_ = count_ > 0 && period > 0 && std::isfinite(period);
    dash_ = style.dash;
    if (dashed_) {
      offset_ = std::fmod(style.dash_offset, period);
      if (offset_ < 0) offset_ += period;
      if (!std::isfinite(offset_)) offset_ = 0;
    }
  }

  void begin_subpath() {
    if (!dashed_) return;
    index_ = 0;
    double skip = offset_;
    // Walk into the pattern by the offset; each step takes one entry.
    while (true) {
      const double len = entry(index_);
      if (!budget()) break;
      if (skip < len) {
        rem_ = len - skip;
        break;
      }
      skip -= len;
      index_ = (index_ + 1) % count_;
    }
  }

  void chord(const Chord& c) {
    if (!dashed_) {
      stroker_.chord(c);
      return;
    }
    const double len = arc_length(c);
    double pos = 0;
    while (len - pos > rem_ && budget()) {
      const double at = pos + rem_;
      if (on()) {
        emit(c, pos / len, at / len);
        stroker_.finish(false);
      }
      pos = at;
      index_ = (index_ + 1) % count_;
      rem_ = entry(index_);
    }
    if (!(len > pos)) return;
    if (on()) emit(c, pos / len, 1);
    rem_ -= len - pos;
  }

  void end_subpath(bool closed) { stroker_.finish(closed && !dashed_); }

 private:
  double entry(std::size_t i) const { return std::fmax(dash_[i % dash_.size()], 0); }
  bool on() const { return index_ % 2 == 0; }
  bool budget() {
    if (changes_ >= kMaxDashChanges) {
      // Out of budget: from here on everything is drawn.
      index_ = 0;
      rem_ = HUGE_VAL;
      return false;
    }
    ++changes_;
    return true;
  }

  // The length of the curve the chord stands for, so dashes fall where they would on
  // the curve itself and not drift by the chords' shortfall (three-point Gauss-Legendre:
  // exact to far below the tolerance over one chord's parameter range).
  static double arc_length(const Chord& c) {
    if (c.seg->kind == Verb::Line) return length(c.b - c.a);
    return arc_length(*c.seg, c.t0, c.t1);
  }
  static double arc_length(const Segment& s, double t0, double t1) {
    constexpr double kX = 0.7745966692414834, kW0 = 8.0 / 9.0, kW1 = 5.0 / 9.0;
    const double mid = (t0 + t1) / 2, half = (t1 - t0) / 2;
    const auto speed = [&](double t) { return length(s.derivative(t)); };
    return half * (kW1 * speed(mid - half * kX) + kW0 * speed(mid) + kW1 * speed(mid + half * kX));
  }

  // The parameter a fraction f of the chord's arc length in: the linear guess, then one
  // Newton step, since the speed changes along a chord.
  static double param_at(const Chord& c, double f) {
    double t = c.t0 + (c.t1 - c.t0) * f;
    const double want = f * arc_length(c);
    const double speed = length(c.seg->derivative(t));
    if (speed > 0) {
      const double next = t - (arc_length(*c.seg, c.t0, t) - want) / speed;
      if (next > c.t0 && next < c.t1) t = next;
    }
    return t;
  }

  // The part of the chord between the fractions f0 and f1 of its length; cut points lie
  // on the curve, with the curve's tangent there.
  void emit(const Chord& c, double f0, double f1) {
    if (!(f1 > f0)) return;
    Chord part = c;
    if (f0 > 0) cut(c, f0, part.a, part.da);
    if (f0 > 0) part.inside = false;
    if (f1 < 1) cut(c, f1, part.b, part.db);
    stroker_.chord(part);
  }

  // The point and tangent a fraction f of the chord's length in.
  static void cut(const Chord& c, double f, Vec2& point, Vec2& tangent) {
    if (c.seg->kind == Verb::Line) {
      point = lerp(c.a, c.b, f);
      tangent = c.da;
      return;
    }
    const double t = param_at(c, f);
    point = c.seg->at(t);
    const Vec2 d = c.seg->tangent(t);
    tangent = is_zero(d) ? unit(c.b - c.a) : d;
  }

  Stroker<Sink>& stroker_;
  std::span<const double> dash_;
  std::size_t count_ = 0;
  bool dashed_ = false;
  double offset_ = 0;
  std::size_t index_ = 0;
  double rem_ = 0;
  std::size_t changes_ = 0;
};

// ---- flattening

int chord_count(const Segment& s, double tolerance) {
  double m = 0;
  double need = 0;
  switch (s.kind) {
    case Verb::Quad:
      m = length(s.p[0] - s.p[1] * 2 + s.p[2]);
      need = std::sqrt(m / (4 * tolerance));
      break;
    case Verb::Cubic:
      m = std::fmax(length(s.p[0] - s.p[1] * 2 + s.p[2]), length(s.p[1] - s.p[2] * 2 + s.p[3]));
      need = std::sqrt(0.75 * m / tolerance);
      break;
    default:
      return 1;
  }
  if (!(need < kMaxChords)) return kMaxChords;
  return std::max(1, static_cast<int>(std::ceil(need)));
}

// Chords of one segment from t0 to t1, cut in halves while the tangent turns by more
// than `max_turn` across one (at most kMaxRefine levels deep, on an explicit stack).
constexpr int kMaxRefine = 8;

template <class Sink>
void expand(const Path& path, const StrokeStyle& style, double tolerance, Sink& sink) {
  if (!(tolerance > 0)) tolerance = 0.01;
  Stroker<Sink> stroker(sink, style);
  Dasher<Sink> dasher(stroker, style);
  const double h = std::fabs(style.width) / 2;
  // cos of the largest turn across a chord; no limit for hairlines.
  const double max_turn = h > 0 ? std::sqrt(2 * tolerance / h) : HUGE_VAL;
  const double min_cos = max_turn < std::numbers::pi ? std::cos(max_turn) : -2;
  bool fresh = true;
  struct Span {
    double t0, t1;
    Vec2 a, b, ta, tb;
    int depth;
  };
  std::vector<Span> stack;
  for_each_segment(
      path,
      [&](const Segment& s) {
        if (fresh) dasher.begin_subpath();
        fresh = false;
        const int n = chord_count(s, tolerance);
        Vec2 a = s.p[0];
        double ta = 0;
        Vec2 tan_a = s.tangent(0);
        const auto emit = [&](const Span& sp) {
          const Vec2 dir = unit(sp.b - sp.a);
          // Chords too short to have a direction add nothing.
          if (is_zero(dir)) return;
          Chord c{sp.a,
                  sp.b,
                  is_zero(sp.ta) ? dir : sp.ta,
                  is_zero(sp.tb) ? dir : sp.tb,
                  &s,
                  sp.t0,
                  sp.t1,
                  sp.t0 != 0};
          dasher.chord(c);
        };
        for (int i = 1; i <= n; ++i) {
          const double tb = i == n ? 1.0 : double(i) / n;
          const Vec2 b = i == n ? s.end() : s.at(tb);
          if (s.kind == Verb::Line) {
            emit(Span{ta, tb, a, b, {}, {}, 0});
          } else {
            const Vec2 tan_b = s.tangent(tb);
            stack.push_back(Span{ta, tb, a, b, tan_a, tan_b, 0});
            while (!stack.empty()) {
              const Span sp = stack.back();
              stack.pop_back();
              if (sp.depth < kMaxRefine && dot(sp.ta, sp.tb) < min_cos) {
                const double tm = (sp.t0 + sp.t1) / 2;
                const Vec2 m = s.at(tm), tan_m = s.tangent(tm);
                // The later half first, so the earlier one comes off the stack next.
                stack.push_back(Span{tm, sp.t1, m, sp.b, tan_m, sp.tb, sp.depth + 1});
                stack.push_back(Span{sp.t0, tm, sp.a, m, sp.ta, tan_m, sp.depth + 1});
                continue;
              }
              emit(sp);
            }
            tan_a = tan_b;
          }
          a = b;
          ta = tb;
        }
      },
      [&](bool closed) {
        dasher.end_subpath(closed);
        fresh = true;
      });
}

}  // namespace

Path stroke_outline(const Path& path, const StrokeStyle& style, double tolerance) {
  Path out;
  PathSink sink(out, tolerance > 0 ? tolerance : 0.01);
  expand(path, style, tolerance, sink);
  return out;
}

Rect stroked_bounds(const Path& path, const StrokeStyle& style, double tolerance) {
  BoundsSink sink;
  expand(path, style, tolerance, sink);
  return sink.get();
}

}  // namespace morvane::curves
