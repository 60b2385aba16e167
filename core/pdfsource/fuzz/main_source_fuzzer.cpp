// libFuzzer target: any bytes as a Markdown and an AsciiDoc document, written as a main
// source with a review note quoting part of it.

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/docbuild/build.hpp"
#include "quarnel/pdfsource/main_source.hpp"
#include "quarnel/util/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ps = quarnel::pdfsource;
  const std::string text =
      quarnel::util::utf8::lossy(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto format :
       {quarnel::util::format::Format::Markdown, quarnel::util::format::Format::AsciiDoc}) {
    quarnel::exports::ExportOptions options;
    options.format = format;
    options.timestamp = 0;
    quarnel::review::Review review;
    quarnel::review::Annotation note;
    note.id = "n1";
    note.quote = text.substr(0, std::min<std::size_t>(text.size(), 12));
    note.start_line = 1;
    review.notes.push_back(note);
    options.notes.emplace();
    options.notes->reviews.emplace_back(std::move(review), ps::notes::NoteOrigin::Mine);
    const auto job = quarnel::exports::Job::checked(options);
    if (!job) continue;
    const auto tree = quarnel::docbuild::from_source(text, format, std::nullopt, job->dialect);
    // Each formula "converted" to itself with a cases call around it, so that gathering,
    // the filter and the cases rewrite see what the input holds.
    const ps::markup::MathConvert convert = [](std::string_view s) -> std::optional<std::string> {
      return "cases(" + std::string(s) + ")";
    };
    (void)ps::morvane_from(*job, tree, text, false, nullptr, convert);
    options.notes.reset();
    (void)ps::morvane_from(*job, tree, text, true);
  }
  return 0;
}
