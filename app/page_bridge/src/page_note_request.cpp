/*
 * Builds page notes out of the loose values a page sends. PageNoteRequest::from turns the value
 * down unless it has a non-empty quote and a usable start line, and falls back to a default for
 * the other fields. An id is drawn from new_request_id only after those two checks, so a refused
 * value uses none.
 */
#include "quarnel/app/page_note_request.hpp"

#include <array>
#include <cstdio>
#include <mutex>
#include <random>

#include "json_read.hpp"

namespace quarnel::app::page_bridge {

namespace jr = json_read;

std::string new_request_id() {
  static std::mutex mutex;
  // One engine serves the whole process, and the lock keeps the two draws of an id together.
  static std::mt19937_64 engine{std::random_device{}()};
  std::uint64_t hi, lo;
  {
    std::lock_guard lock(mutex);
    hi = engine();
    lo = engine();
  }
  // Version 4, variant 1, as random identifiers are written everywhere.
  hi = (hi & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;
  // The top two bits become 10: a fourth group of 1234 turns into 9234.
  lo = (lo & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
  // 32 hex digits, four hyphens and the closing NUL make 37.
  std::array<char, 37> text{};
  std::snprintf(text.data(), text.size(), "%08llX-%04llX-%04llX-%04llX-%012llX",
                static_cast<unsigned long long>(hi >> 32),
                static_cast<unsigned long long>((hi >> 16) & 0xFFFF),
                static_cast<unsigned long long>(hi & 0xFFFF),
                static_cast<unsigned long long>(lo >> 48),
                static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
  return std::string(text.data());
}

std::optional<PageNoteRequest> PageNoteRequest::from(const PageValue* value, double zoom) {
  constexpr std::uint64_t kLineCap = 4'294'967'295ull;
  auto quote = jr::string(jr::member(value, "quote"));
  if (!quote || quote->empty()) return std::nullopt;
  const auto start = jr::unsigned_integer(jr::member(value, "startLine"), kLineCap);
  if (!start) return std::nullopt;
  PageNoteRequest note;
  note.id = new_request_id();
  note.quote = std::move(*quote);
  note.start_line = *start;
  // Without a usable endLine the note covers one line: start 12 gives 12 to 12.
  note.end_line = jr::unsigned_integer(jr::member(value, "endLine"), kLineCap).value_or(*start);
  note.kind = jr::string(jr::member(value, "kind")) == "block" ? Kind::block : Kind::text;
  if (const PageValue* rect = jr::member(value, "rect"); rect && rect->is_object()) {
    const auto read = [&](std::string_view k) {
      // Page units are scaled by the zoom, so 100 at zoom 1.5 gives 150, and a missing number
      // gives 0.
      return jr::number(jr::member(rect, k)).value_or(0) * zoom;
    };
    note.rect = PageRect{read("x"), read("y"), read("width"), read("height")};
  }
  return note;
}

}  // namespace quarnel::app::page_bridge
