/*
 * Appends each drawing call to two arrays, verbs and points. Readers pair them by taking as many
 * points as each verb needs, so a method pushing a different number would shift every later
 * segment.
 */
#include "morvane/curves/curves.hpp"

namespace morvane::curves {

void Path::move_to(Vec2 p) {
  verbs_.push_back(Verb::Move);
  points_.push_back(p);
}

void Path::line_to(Vec2 p) {
  verbs_.push_back(Verb::Line);
  points_.push_back(p);
}

void Path::quad_to(Vec2 c, Vec2 p) {
  verbs_.push_back(Verb::Quad);
  points_.push_back(c);
  points_.push_back(p);
}

void Path::cubic_to(Vec2 c1, Vec2 c2, Vec2 p) {
  verbs_.push_back(Verb::Cubic);
  points_.push_back(c1);
  points_.push_back(c2);
  points_.push_back(p);
}

void Path::close() { verbs_.push_back(Verb::Close); }

void Path::clear() {
  verbs_.clear();
  points_.clear();
}

void Path::reserve(std::size_t verbs, std::size_t points) {
  verbs_.reserve(verbs);
  points_.reserve(points);
}

}  // namespace morvane::curves
