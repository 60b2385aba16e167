// Prompts for coding agents. The texts are fixed word for word: agents and their users read
// them, and the MCP tool names in them must match the server's.

#include "quarnel/review/prompt.hpp"

#include <sys/stat.h>

#include <system_error>

#include "quarnel/history/git.hpp"
#include "quarnel/review/gitignore.hpp"
#include "quarnel/review/store.hpp"
#include "quarnel/util/paths.hpp"
#include "quarnel/util/utf8.hpp"
#include "text.hpp"

namespace quarnel::review::prompt {

namespace fs = std::filesystem;

namespace {

std::string lines_of(const Annotation& note) {
  if (note.start_line == note.end_line) return "line " + std::to_string(note.start_line);
  return "lines " + std::to_string(note.start_line) + "\u2013" + std::to_string(note.end_line);
}

bool invisible(char32_t c) {
  return c == 0xAD || c == 0x34F || c == 0x61C || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
         (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) ||
         (c >= 0xE0000 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF);
}

bool breaks_line(char32_t c) {
  return util::text::is_white_space(c) || c <= 0x1F || (c >= 0x7F && c <= 0x9F) || invisible(c);
}

}  // namespace

std::string_view rule(Action action) {
  switch (action) {
    case Action::Fix:
      return "Correct it, guided by the note.";
    case Action::Simplify:
      return "Shorten or clarify it without changing the meaning.";
    case Action::Expand:
      return "Add detail, an example or a missing step.";
    case Action::Verify:
      return "Check the claim against the code, config or sources; report what you checked and against which "
             "file. Edit only if it is wrong.";
    case Action::Question:
      return "Answer in the annotation's thread. Do not edit the document.";
    case Action::Restructure:
      return "Turn it into a table, list or diagram as fits the content.";
    case Action::Keep:
      return "Never modify this passage, even when other annotations ask for changes nearby.";
    case Action::Note:
      return "Context from the reader, not a request: weigh it in your other edits and do not edit for it "
             "alone. Resolve it with one line on how you took it into account.";
  }
  return "";
}

std::string clean_line(std::string_view text) {
  const std::string valid = util::utf8::lossy(text);
  std::string out;
  std::size_t pos = 0;
  bool pending = false;
  while (pos < valid.size()) {
    const std::size_t at = pos;
    const char32_t c = util::utf8::next(valid, pos);
    if (breaks_line(c)) {
      pending = !out.empty();
      continue;
    }
    if (pending) out += ' ';
    pending = false;
    out.append(valid, at, pos - at);
  }
  return out;
}

std::string agent_prompt(const Review& review, std::string_view document) {
  const auto address = share::shared_notes(review.notes, false);
  const auto keep = share::protected_notes(review.notes);
  std::string out = "Review notes on ";
  out += document;
  out += " (from Quarnel Studio). Address the " + std::to_string(address.size()) + " open note" +
         (address.size() == 1 ? "" : "s") + " below.\n";
  if (!review.instruction.empty())
    out += "\nInstruction for all notes: " + review.instruction + "\n";
  for (const Annotation& note : address) {
    out += "\n[" + note.id + "] ";
    out += share::label(note.action);
    out += " \u2014 " + lines_of(note);
    if (!note.heading_path.empty()) {
      out += " \u00b7 ";
      for (std::size_t i = 0; i < note.heading_path.size(); ++i) {
        if (i > 0) out += " \u203a ";
        out += note.heading_path[i];
      }
    }
    out += " (uid " + identity(note) + ")\n";
    out += "Passage: \"" + note.quote + "\"\n";
    // The reader sees the prompt before it goes: a note must not reorder the lines around it.
    if (!note.note.empty()) out += "Note: " + detail::without_bidi_controls(note.note) + "\n";
    for (const auto& m : note.thread)
      if (m.author == Author::Reader)
        out += "Follow-up: " + detail::without_bidi_controls(m.text) + "\n";
    out += "Rule: ";
    out += rule(note.action);
    out += "\n";
  }
  if (!keep.empty()) {
    out += "\nDo not modify these passages (Keep):\n";
    for (const Annotation& note : keep) out += "- " + lines_of(note) + ": \"" + note.quote + "\"\n";
  }
  out +=
      "\nWhen done: with the Quarnel Studio MCP server, call resolve_annotation(path, id, uid, summary) for each "
      "note, using the uid shown (display ids can change after a sync). Otherwise reply with one line per note id "
      "saying what changed (for a Question, the answer; for a Verify, what you checked).\n";
  return out;
}

std::string agent_prompt_for(const Review& review, const fs::path& document) {
  std::string prompt = agent_prompt(review, util::utf8::lossy(document.native()));
  if (history::is_tracked(store::review_path(document)))
    return std::string(kTrackedNotice) + "\n\n" + prompt;
  return prompt;
}

std::string agent_prompt_with(const Review& review, std::string_view document,
                              const share::ShareContext& context) {
  std::string prompt = agent_prompt(review, document);
  if (!context.remote) return prompt;
  const share::RemoteSource& r = *context.remote;
  const std::size_t lf = prompt.find('\n');
  const std::string head = prompt.substr(0, lf);
  const std::string tail = lf == std::string::npos ? std::string() : prompt.substr(lf + 1);
  std::string line = "\nRepository: " + clean_line(r.host) + "/" + clean_line(r.project) + " @ " +
                     clean_line(r.ref_name) + " (" + clean_line(r.commit) + "), path " +
                     clean_line(r.path);
  if (r.request) line += ", in " + clean_line(*r.request);
  return head + line + "\n" + tail;
}

std::string short_prompt(std::string_view document, std::uint64_t count) {
  return "Address the " + std::to_string(count) + " " +
         (count == 1 ? "review note" : "review notes") + " on " + std::string(document) +
         " using the Quarnel Studio MCP server (get_annotations, then resolve_annotation with each note's uid).";
}

std::string agent_reference(const fs::path& document, std::uint64_t start_line,
                            std::uint64_t end_line, const std::optional<std::string>& quote,
                            const std::optional<std::string>& heading) {
  fs::path shown = document;
  if (const auto root = gitignore::repo_root(document);
      root && util::paths::starts_with(document, *root))
    shown = document.lexically_relative(*root);
  std::string out = "`" + util::utf8::lossy(shown.native()) + ":" + std::to_string(start_line);
  if (end_line > start_line) out += "-" + std::to_string(end_line);
  out += "`";
  const std::string_view trimmed =
      quote ? util::text::trim(*quote, util::text::Space::White) : std::string_view();
  if (!trimmed.empty()) {
    out += "\n\n";
    detail::for_each_line(trimmed, [&](std::string_view line) {
      const std::string_view kept = util::text::trim_end(line, util::text::Space::White);
      out += kept.empty() || util::text::trim(kept, util::text::Space::White).empty() ? ">" : "> ";
      out += kept;
      out += "\n";
    });
  } else if (heading) {
    out += " (" + *heading + ")";
  }
  return out;
}

std::optional<fs::path> resolve_code_ref(const fs::path& document, std::string_view reference) {
  while (reference.starts_with("./")) reference.remove_prefix(2);
  const fs::path ref{std::string(reference)};
  if (ref.has_root_path()) return std::nullopt;
  for (const auto& part : ref)
    if (part == "..") return std::nullopt;
  const auto root = gitignore::repo_root(document);
  const fs::path folder = document.parent_path();
  std::vector<fs::path> candidates;
  if (root) candidates.push_back(*root / ref);
  if (!folder.empty()) candidates.push_back(folder / ref);
  if (candidates.empty()) return std::nullopt;
  const fs::path boundary = root ? *root : folder;
  const fs::path* chosen = &candidates.front();
  for (const auto& c : candidates) {
    struct stat st {};
    if (::stat(c.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      chosen = &c;
      break;
    }
  }
  std::error_code ec;
  const fs::path real_boundary = fs::canonical(boundary, ec);
  if (ec) return std::nullopt;
  fs::path probe = *chosen;
  while (true) {
    std::error_code e;
    const fs::path real = fs::canonical(probe, e);
    if (!e) {
      if (util::paths::starts_with(real, real_boundary)) return *chosen;
      return std::nullopt;
    }
    fs::path parent = probe.parent_path();
    if (parent.empty() || parent == probe) return std::nullopt;
    probe = std::move(parent);
  }
}

}  // namespace quarnel::review::prompt
