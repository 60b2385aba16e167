// libFuzzer target: any bytes as a Markdown and an AsciiDoc document, written as a main
// source with a review note quoting part of it.

#include <cstddef>
#include <algorithm>
#include <cstdint>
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
    (void)ps::morvane_from(*job, tree, text, false);
    options.notes.reset();
    (void)ps::morvane_from(*job, tree, text, true);
  }
  return 0;
}
