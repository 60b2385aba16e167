#pragma once
// The save cycle with a hook run before each attempt, so tests can play another writer;
// the C interface passes its own test hook through it.

#include <functional>

#include "quarnel/review/store.hpp"

namespace quarnel::review::store::detail {

std::expected<Review, ReviewError> change_review(const std::filesystem::path& document,
                                                 const Change& change,
                                                 const std::function<void()>& before_save);

}  // namespace quarnel::review::store::detail
