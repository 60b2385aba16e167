// Writes a review as its sidecar text.
#include <array>

#include "json_record.hpp"
#include "quarnel/review/sidecar.hpp"
#include "text.hpp"

namespace quarnel::review {
namespace {

constexpr std::array<std::string_view, 18> kNoteMembers{
    "id",           "read_at",    "kind",           "action",
    "note",         "quote",      "context_before", "context_after",
    "heading_path", "start_line", "end_line",       "block_hash",
    "status",       "created_at", "thread",         "uid",
    "updated_at",   "aka"};
constexpr std::array<std::string_view, 3> kMessageMembers{"author", "text", "at"};
constexpr std::array<std::string_view, 4> kTombstoneMembers{"uid", "id", "at", "aka"};

struct Label {
  std::string_view label;
  std::string_view guidance;
};

constexpr std::array<Label, 8> kActions{{
    {"Fix", "Correct it, guided by the note."},
    {"Simplify", "Shorten or clarify it without changing the meaning."},
    {"Expand", "Add detail, an example or a missing step."},
    {"Verify",
     "Check the claim against the code, config or sources; report what you checked and against which file. "
     "Edit only if it is wrong."},
    {"Question", "Answer in the annotation's thread. Do not edit the document."},
    {"Restructure", "Turn it into a table, list or diagram as fits the content."},
    {"Keep", "Never modify this passage, even when other annotations ask for changes nearby."},
    {"Note",
     "Context from the reader, not a request: weigh it in your other edits and do not edit for it alone. "
     "Resolve it with one line on how you took it into account."},
}};

constexpr std::string_view kAgentNotice =
    "Written by Quarnel Studio. Agents: address open notes and resolve each with a one-line summary (MCP "
    "`resolve_annotation`). Edits to this file outside the app or MCP are not kept.";

// Line breaks become spaces: each of these fields sits on one line of the sidecar.
std::string breaks_as_spaces(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

bool is_delimiter(std::string_view line) {
  return util::text::trim_end(line, util::text::Space::White) == "---";
}

// A stored front-matter entry is written back only when it reads back as the same entry.
bool safe_entry(std::string_view key, std::string_view value) {
  if (key.empty() || key == "document" || key == "instruction" || key == "qnview_review" ||
      key == "instruction_at")
    return false;
  if (!value.empty() && value.back() == '\r') return false;
  const std::size_t lf = value.find('\n');
  const std::string_view first = value.substr(0, lf);
  if (first.empty() || sidecar::is_continuation(first) || first.starts_with('#') ||
      is_delimiter(first))
    return false;
  const auto split = sidecar::split_front_matter_line(first);
  if (!split || split->first != key) return false;
  if (lf == std::string_view::npos) return true;
  std::size_t pos = 0;
  // Every piece between LFs, the first included (for its CR), and an empty one after a final LF.
  while (true) {
    const std::size_t next = value.find('\n', pos);
    const std::string_view line =
        value.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
    if (!line.empty() && line.back() == '\r') return false;
    if (pos > 0 && (!sidecar::is_continuation(line) || is_delimiter(line))) return false;
    if (next == std::string_view::npos) break;
    pos = next + 1;
  }
  return true;
}

std::string note_json(const Annotation& original) {
  const bool repeats = [&] {
    if (sidecar::has_known(original.extra, kNoteMembers)) return true;
    for (const auto& m : original.thread)
      if (sidecar::has_known(m.extra, kMessageMembers)) return true;
    return false;
  }();
  const Annotation cleaned = repeats ? original.without_known_extras() : Annotation{};
  const Annotation& n = repeats ? cleaned : original;
  std::string json;
  const auto remembered = n.extra.find("qnstudio_unknown_action");
  if (remembered != n.extra.end() && remembered->second.text.starts_with('"')) {
    const auto action = detail::Json::parse(remembered->second.text, nullptr, false);
    json = action.is_string() ? detail::encode_sorted(n, action.get<std::string>()) : encode(n);
  } else {
    json = encode(n);
  }
  return detail::replace_all(json, "-->", "--\\u003e");
}

std::string tombstone_json(const Removed& t) {
  std::string json;
  if (sidecar::has_known(t.extra, kTombstoneMembers)) {
    Removed copy = t;
    copy.extra = sidecar::without_known(t.extra, kTombstoneMembers);
    json = encode(copy);
  } else {
    json = encode(t);
  }
  return detail::replace_all(json, "-->", "--\\u003e");
}

void location(std::string& out, const Annotation& n) {
  if (n.end_line == n.start_line) {
    out += "Line " + std::to_string(n.start_line);
  } else {
    out += "Lines " + std::to_string(n.start_line) + "\u2013" + std::to_string(n.end_line);
  }
  if (!n.heading_path.empty()) {
    std::string joined;
    for (std::size_t i = 0; i < n.heading_path.size(); ++i) {
      if (i > 0) joined += " \u203a ";
      joined += n.heading_path[i];
    }
    out += " \u00b7 " + breaks_as_spaces(joined);
  }
}

void section(std::string& out, const Annotation& n) {
  const Label& label = kActions[static_cast<std::size_t>(n.action)];
  out += "## ";
  out += breaks_as_spaces(n.id);
  out += " \u00b7 ";
  out += label.label;
  out += " \u00b7 ";
  out += n.action == Action::Keep ? std::string_view("protected") : name(n.status);
  out += "\n\n";
  detail::for_each_line(n.quote, [&](std::string_view line) {
    out += "> ";
    out += line;
    out += '\n';
  });
  out += '\n';
  location(out, n);
  out += "  \n_";
  out += label.guidance;
  out += "_\n\n";
  if (!n.note.empty()) {
    out += "**Note:** ";
    out += sidecar::prose(n.note);
    out += "\n\n";
  }
  for (const auto& m : n.thread) {
    out += m.author == Author::Reader ? "- **Reader:** " : "- **Agent:** ";
    out += sidecar::prose(m.text);
    out += '\n';
  }
  if (!n.thread.empty()) out += '\n';
  out += "<!-- qnview ";
  out += note_json(n);
  out += " -->\n\n";
}

}  // namespace

std::string Review::to_markdown() const {
  std::string out;
  std::size_t guess = 512 + instruction.size();
  for (const auto& n : notes) guess += 600 + 2 * (n.note.size() + n.quote.size());
  out.reserve(guess + removed.size() * 120);
  out += "---\nqnview_review: ";
  out += std::to_string(version == 0 ? 1u : version);
  out += "\ndocument: ";
  out += sidecar::json(document);
  out += '\n';
  if (!instruction.empty()) out += "instruction: " + sidecar::json(instruction) + "\n";
  if (instruction_at != 0) out += "instruction_at: " + std::to_string(instruction_at) + "\n";
  for (const auto& [key, value] : extra) {
    if (!safe_entry(key, value)) continue;
    out += value;
    out += '\n';
  }
  out += "---\n\n# Review notes: ";
  out += breaks_as_spaces(document);
  out += "\n\n";
  out += kAgentNotice;
  out += "\n\n";
  if (!instruction.empty()) {
    out += "**Instruction for all notes:** ";
    out += sidecar::prose(instruction);
    out += "\n\n";
  }
  for (const auto& n : notes) section(out, n);
  for (const auto& t : removed) {
    out += "<!-- qnview-removed ";
    out += tombstone_json(t);
    out += " -->\n";
  }
  return out;
}

}  // namespace quarnel::review
