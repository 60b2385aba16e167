// The fuzz build links the manifest reader alone; the review error it can carry never
// arises there.
#include "quarnel/review/model.hpp"

namespace quarnel::review {
std::string ReviewError::message() const { return text; }
failure::Failure classify(const ReviewError&) { return failure::Failure::Review; }
}  // namespace quarnel::review
