#include "quarnel/app/preview_replies.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace quarnel::app {

namespace {

constexpr std::array<std::string_view, 8> kTargetKinds = {"branch",      "since",    "commit",      "request",
                                                          "sinceReview", "lastRead", "uncommitted", "lastChange"};

// A page number as a whole count, without undefined behaviour for NaN or huge values.
std::int64_t whole(const PageValue& n) {
    if (n.is_number_integer()) {
        if (n.is_number_unsigned()) return static_cast<std::int64_t>(std::min<std::uint64_t>(n.get<std::uint64_t>(), INT64_MAX));
        return n.get<std::int64_t>();
    }
    const double d = n.get<double>();
    if (std::isnan(d)) return 0;
    if (d >= 9.2e18) return INT64_MAX;
    if (d <= -9.2e18) return INT64_MIN;
    return static_cast<std::int64_t>(d);
}

}  // namespace

UnreadStepReply UnreadStepReply::from(const PageValue* reply) {
    if (!reply || !reply->is_object()) return {};
    const auto count = reply->find("count");
    const std::int64_t n = count != reply->end() && count->is_number() ? whole(*count) : 0;
    if (n == 0) return {Effect::remove, 0, 0};
    const auto current = reply->find("current");
    return {Effect::update, n, current != reply->end() && current->is_number() ? whole(*current) : 0};
}

std::string encode_compare_target(const CompareTarget& t) {
    return PageValue{{"kind", kTargetKinds[static_cast<std::size_t>(t.kind)]}, {"name", t.name}, {"number", t.number}}
        .dump(-1, ' ', false, PageValue::error_handler_t::replace);
}

std::optional<CompareTarget> decode_compare_target(std::string_view text) {
    const auto j = PageValue::parse(text, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    const auto kind = j.find("kind");
    if (kind == j.end() || !kind->is_string()) return std::nullopt;
    const auto it = std::find(kTargetKinds.begin(), kTargetKinds.end(), kind->get<std::string>());
    if (it == kTargetKinds.end()) return std::nullopt;
    CompareTarget t;
    t.kind = static_cast<CompareTarget::Kind>(it - kTargetKinds.begin());
    if (auto name = j.find("name"); name != j.end() && name->is_string()) t.name = name->get<std::string>();
    if (auto number = j.find("number"); number != j.end() && number->is_number()) t.number = whole(*number);
    return t;
}

}  // namespace quarnel::app
