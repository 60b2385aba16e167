/*
 * Makes the texts of the change list, the unread commits and the "What's New" rows from plain
 * values. The dates go through ICU in the style's locale and time zone, with `formatted` as the
 * shared last step. A date that can't be formed comes back as empty text, not as an error.
 * `whats_new_row` builds on `whats_new_detail` and adds the date, the symbol and the accessible
 * text.
 */
#include "quarnel/app/changes_list.hpp"

#include <memory>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "quarnel/app/unread_summary.hpp"

namespace quarnel::app::model {

namespace {

// An empty locale name takes ICU's default locale.
icu::Locale locale_of(const DateStyle& style) {
  return style.locale.empty() ? icu::Locale::getDefault() : icu::Locale(style.locale.c_str());
}

// Accepts a null format, so callers can pass on what an ICU factory gave them unchecked; the
// answer is then empty. The format stays the caller's.
std::string formatted(icu::DateFormat* format, WallTime time, const DateStyle& style) {
  if (format == nullptr) return {};
  // With no zone named, the format keeps the default one it was created with. `adoptTimeZone`
  // takes ownership of the new zone, so it must not be deleted here.
  if (!style.time_zone.empty())
    format->adoptTimeZone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(style.time_zone)));
  // ICU's `UDate` counts milliseconds since 1970, so the clock's own unit must be converted first.
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  icu::UnicodeString out;
  format->format(static_cast<UDate>(ms), out);
  std::string text;
  out.toUTF8String(text);
  return text;
}

}  // namespace

// The id comes from the kind and line range alone, such as "modified-12-15", so two entries that
// agree in these share an id. It also changes when edits above the entry shift its lines.
std::string change_entry_id(const ChangeEntry& entry) {
  const char* kind = entry.kind == core_api::BlockChangeKind::added      ? "added"
                     : entry.kind == core_api::BlockChangeKind::modified ? "modified"
                                                                         : "removed";
  return fmt::format("{}-{}-{}", kind, entry.start_line, entry.end_line);
}

const char* change_kind_label(core_api::BlockChangeKind kind) {
  switch (kind) {
    case core_api::BlockChangeKind::added:
      return "Added";
    case core_api::BlockChangeKind::modified:
      return "Changed";
    case core_api::BlockChangeKind::removed:
      return "Removed";
  }
  // Reached only by a value outside the named kinds, which then reads like a modification; the
  // symbol below falls back the same way.
  return "Changed";
}

const char* change_kind_symbol(core_api::BlockChangeKind kind) {
  switch (kind) {
    case core_api::BlockChangeKind::added:
      return "plus.circle";
    case core_api::BlockChangeKind::modified:
      return "pencil.circle";
    case core_api::BlockChangeKind::removed:
      return "minus.circle";
  }
  return "pencil.circle";
}

std::string change_line_text(const ChangeEntry& entry) {
  return fmt::format("Line {}", entry.start_line);
}

std::string month_day_time(WallTime time, const DateStyle& style) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = locale_of(style);
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return {};
  // The skeleton names the fields, not their order: ICU arranges them for the locale, and "j"
  // becomes its preferred hour form, 12- or 24-hour. The year is left out.
  const icu::UnicodeString pattern =
      generator->getBestPattern(icu::UnicodeString("MMMdjmm"), status);
  if (U_FAILURE(status)) return {};
  icu::SimpleDateFormat format(pattern, locale, status);
  if (U_FAILURE(status)) return {};
  return formatted(&format, time, style);
}

std::string change_list_title(const ChangeList& list, const DateStyle& style) {
  // The first match wins: a named version hides the date altogether, and a list that is both
  // marked read and last read says "marked read".
  if (list.compared_with) return fmt::format("Compared with {}", *list.compared_with);
  const std::string date = month_day_time(list.since, style);
  if (list.marked_read) return fmt::format("Since marked read, {}", date);
  if (list.since_last_read) return fmt::format("Since last read, {}", date);
  return fmt::format("Since opened, {}", date);
}

std::string unread_commits_heading(std::uint32_t total) {
  if (total == 1) return "1 commit since you read it";
  return fmt::format("{} commits since you read it", total);
}

std::string unread_commits_more(std::size_t listed, std::uint32_t total) {
  // This check must come before the subtraction, which is unsigned and would wrap round to a huge
  // number. With 5 listed of 12 the text is "and 7 more"; with 12 of 12 it is empty.
  if (listed >= total) return {};
  const auto missing = total - listed;
  if (missing == 1) return "and 1 more";
  return fmt::format("and {} more", missing);
}

std::string unread_commit_detail(const core_api::FileCommit& commit, const DateStyle& style) {
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
      icu::DateFormat::kMedium, icu::DateFormat::kShort, locale_of(style)));
  // Commit times are whole seconds since 1970.
  const std::string date =
      formatted(format.get(), WallTime(std::chrono::seconds(commit.time)), style);
  return fmt::format("{} \u00B7 {} \u00B7 {}", commit.short_, commit.author, date);
}

// A rename with a known earlier path is told as just that, without commits or authors; lacking the
// path, it is described like any other change. An added document with 3 commits by "Ann" and "Ben"
// gives "New · 3 commits · Ann, Ben".
std::string whats_new_detail(const core_api::ChangedDocument& document) {
  if (document.status == core_api::ChangeStatus::renamed && document.previous_path)
    return fmt::format("Renamed from {}", *document.previous_path);
  // With no commits counted there is nothing to attribute, so the authors are left out too, even
  // if some are given.
  if (document.commits == 0)
    return document.status == core_api::ChangeStatus::added ? "New" : "Changed";
  std::vector<std::string> parts;
  if (document.status == core_api::ChangeStatus::added) parts.emplace_back("New");
  parts.push_back(document.commits == 1 ? std::string("1 commit")
                                        : fmt::format("{} commits", document.commits));
  // Blank author names are dropped, so the joined list has no empty places between its commas; if
  // none remain, the whole part goes.
  std::vector<std::string> named;
  for (const auto& author : document.authors)
    if (author.find_first_not_of(" \t\r\n\v\f") != std::string::npos) named.push_back(author);
  if (!named.empty()) parts.push_back(fmt::format("{}", fmt::join(named, ", ")));
  return fmt::format("{}", fmt::join(parts, " \u00B7 "));
}

std::string whats_new_title(bool since_exact, std::optional<std::uint64_t> since,
                            const std::optional<CopyWhatsNew>& copy, const DateStyle& style) {
  std::string date;
  if (since) {
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, locale_of(style)));
    date = formatted(format.get(), WallTime(std::chrono::seconds(*since)), style);
  }
  std::string title = (since_exact ? "What's New since " : "What's New since about ") + date;
  if (copy) {
    // Borrows the unread summary's wording so that both places count commits and authors alike.
    // Only the total and the authors are filled in, and the title stays as it is when the summary
    // has no line.
    docfiles::UnreadSummary summary;
    summary.commits = core_api::CommitsSince{{}, copy->commits, copy->authors};
    if (auto line = summary.commits_line()) title += " " + *line;
  }
  return title;
}

std::vector<std::string> whats_new_footer(const core_api::FolderChanges& changes,
                                          const std::optional<CopyWhatsNew>& copy) {
  std::vector<std::string> lines;
  // The count of further documents comes before the note about a capped list; both lines can
  // appear together.
  if (changes.more != 0) lines.push_back(fmt::format("and {} more", changes.more));
  if (copy && copy->capped) lines.emplace_back(kSomeChangesNotListed);
  return lines;
}

WhatsNewRowText whats_new_row(const core_api::ChangedDocument& document,
                              const std::optional<std::string>& tree_title,
                              const DateStyle& style) {
  WhatsNewRowText row;
  row.title = tree_title.value_or(document.path);
  std::string date;
  // Zero stands for an unknown time, which would otherwise show as a date around 1970. Unlike the
  // title, the row shows the day without a time.
  if (document.newest != 0) {
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale_of(style)));
    date = formatted(format.get(), WallTime(std::chrono::seconds(document.newest)), style);
  }
  const std::string detail = whats_new_detail(document);
  // A removed document drops the detail and date made above and can't be opened. Returning here
  // keeps the texts below from replacing "Removed"; the other rows leave `opens` at its default.
  if (document.status == core_api::ChangeStatus::removed) {
    row.subtitle = "Removed";
    row.accessible = fmt::format("{}, removed", row.title);
    row.symbol = "minus.circle";
    row.opens = false;
    return row;
  }
  // The date is joined on only when there is one, so no separator or "changed" is left dangling at
  // the end.
  row.subtitle = date.empty() ? detail : fmt::format("{} \u00B7 {}", detail, date);
  row.accessible = date.empty() ? fmt::format("{}, {}", row.title, detail)
                                : fmt::format("{}, {}, changed {}", row.title, detail, date);
  row.symbol = document.status == core_api::ChangeStatus::added ? "doc.badge.plus" : "doc.text";
  return row;
}

}  // namespace quarnel::app::model
