#pragma once
// The review store's edit cycle with a step run before every save attempt. The store keeps
// this form for tests; the interface passes its own test hook through it.

#include <expected>
#include <filesystem>
#include <functional>

#include "quarnel/review/store.hpp"

namespace quarnel::review::store::detail {

std::expected<Review, ReviewError> change_review(const std::filesystem::path& document,
                                                 const Change& change,
                                                 const std::function<void()>& before_save);

}  // namespace quarnel::review::store::detail
