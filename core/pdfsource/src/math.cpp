// LaTeX math gathered from the tree, filtered, and converted once per distinct formula on a
// thread of its own, and converted markup made ready for the engine's cases function.

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <variant>

#include "quarnel/doc/walk.hpp"
#include "quarnel/export/job.hpp"
#include "quarnel/pdfsource/markup.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::pdfsource::markup {

namespace {

// Collects views into the tree's own literals, so the tree must outlive the result. Duplicates are
// kept here; math_snippets removes them.
void from_inlines(const doc::Inlines& inlines, std::vector<std::string_view>& out) {
  for (const doc::Inline& in : inlines) {
    if (const auto* math = std::get_if<doc::inl::Math>(&in.kind))
      out.push_back(util::text::trim(math->literal, util::text::Space::White));
    else if (const doc::Inlines* children = doc::children(in))
      from_inlines(*children, out);
  }
}

void from_block(const doc::Block& b, std::vector<std::string_view>& out) {
  doc::for_each_child(
      b, [&](const doc::Inlines& inlines) { from_inlines(inlines, out); },
      [&](const doc::Block& child) { from_block(child, out); });
}

void from_blocks(const doc::Blocks& blocks, std::vector<std::string_view>& out) {
  for (const doc::Block& b : blocks) from_block(b, out);
}

// Unicode White_Space, as the trim uses it.
bool white(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One open brace group. The first level stands for the formula itself and is not popped, so
// levels.back() is valid throughout the scan.
struct Level {
  std::size_t scripts = 0;  // pending
  std::size_t atoms = 0;    // since the last script
};

// Lives on the caller's stack and is used by the thread without a lock: the caller reads map and
// failed only after the join.
struct ThreadJob {
  const std::vector<std::string>* snippets;
  const MathConvert* convert;
  MathMap map;
  bool failed = false;
};

void* convert_on_thread(void* arg) {
  auto* job = static_cast<ThreadJob*>(arg);
  ::pthread_setname_np(::pthread_self(), "qnv-math");
  // An exception leaving a thread's start function would end the process, so it is turned into a
  // flag. A formula the converter gives nothing for is just absent from the map.
  try {
    for (const std::string& s : *job->snippets)
      if (auto converted = (*job->convert)(s)) job->map.emplace(s, std::move(*converted));
  } catch (...) {
    job->failed = true;
  }
  return nullptr;
}

}  // namespace

void gather_math(const doc::Blocks& blocks, std::vector<std::string_view>& out) {
  from_blocks(blocks, out);
}

void gather_math(const doc::Inlines& inlines, std::vector<std::string_view>& out) {
  from_inlines(inlines, out);
}

// Estimates how deeply a formula nests without parsing it: open groups, pending scripts and open
// environments are added up after each character, and the highest sum is compared with the limit.
// For x^{a^{b}} the sum reaches 4, from two groups and two scripts. A sum equal to the limit still
// passes.
bool math_too_complex(std::string_view snippet) {
  std::vector<Level> levels(1);
  std::size_t scripts = 0, envs = 0, peak = 0;
  const auto atom = [&] {
    Level& top = levels.back();
    // The first atom after a script is its argument and the second ends it. In x^a+y^b the plus
    // clears the first script before the next begins, so the peak is 1 and not 2.
    if (++top.atoms >= 2) {
      scripts -= top.scripts;
      top.scripts = 0;
    }
  };
  std::u32string text;
  for (std::size_t pos = 0; pos < snippet.size();) text += util::utf8::next(snippet, pos);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (white(c)) {
    } else if (c == '{') {
      levels.emplace_back();
    } else if (c == '}') {
      // An unmatched closing brace is ignored. A matched one drops the scripts still pending
      // inside, then counts the whole group as one atom of the level around it.
      if (levels.size() > 1) {
        scripts -= levels.back().scripts;
        levels.pop_back();
        atom();
      }
    } else if (c == '^' || c == '_') {
      ++levels.back().scripts;
      levels.back().atoms = 0;
      ++scripts;
    } else if (c == '\\') {
      std::size_t end = i + 1;
      while (end < text.size() && ascii_letter(text[end])) ++end;
      // Taking the character along keeps an escaped brace, as in \{, from opening a group.
      if (end == i + 1) {
        // A one-character command: the character is part of it.
        if (end < text.size()) ++end;
        atom();
      } else {
        std::string name;
        for (std::size_t j = i + 1; j < end; ++j) name += static_cast<char>(text[j]);
        if (name == "begin" || name == "left") {
          ++envs;
        } else if (name == "end" || name == "right") {
          // Unsigned, so a stray \end or \right must not take it below zero.
          if (envs > 0) --envs;
        } else {
          atom();
        }
      }
      // The loop's own increment then lands on the first character after the command.
      i = end - 1;
    } else {
      atom();
    }
    peak = std::max(peak, levels.size() + scripts + envs - 1);
  }
  return peak > kMathNestingPeak;
}

std::vector<std::string> math_snippets(const doc::Document& document) {
  std::vector<std::string_view> found;
  from_blocks(document.blocks, found);
  for (const auto& [name, blocks] : document.footnotes) from_blocks(blocks, found);
  std::vector<std::string> kept;
  for (const std::string_view s : found) {
    // The cheaper length test runs first and counts characters, not bytes.
    if (util::utf8::count_chars(s) > kMathMaxChars || math_too_complex(s)) continue;
    kept.emplace_back(s);
  }
  // Sorting puts equal formulas side by side, which unique needs in order to drop every repeat.
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  return kept;
}

// Each way of failing gives an empty map, which makes the writer fall back to the LaTeX source for
// every formula.
MathMap convert_all_math(const doc::Document& document, const MathConvert& convert) {
  if (!convert) return {};
  const std::vector<std::string> snippets = math_snippets(document);
  if (snippets.empty()) return {};
  ThreadJob job{&snippets, &convert, {}, false};
  pthread_attr_t attr;
  if (::pthread_attr_init(&attr) != 0) return {};
  pthread_t thread{};
  // The chain stops at a refused stack size, so the converter does not run on a smaller stack than
  // asked for.
  const bool started = ::pthread_attr_setstacksize(&attr, exports::kExportStackBytes) == 0 &&
                       ::pthread_create(&thread, &attr, convert_on_thread, &job) == 0;
  ::pthread_attr_destroy(&attr);
  // Without the thread every formula is shown as its source.
  if (!started) return {};
  ::pthread_join(thread, nullptr);
  // What was converted before the exception is dropped as well.
  if (job.failed) return {};
  return std::move(job.map);
}

// Widens the alignment mark to "& quad" only directly inside a cases call, not in parentheses
// nested within it: cases(a & b, f(c & d)) becomes cases(a & quad b, f(c & d)). The stack holds
// the depth at which each open cases call began.
std::string rewrite_cases(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t depth = 0;
  std::vector<std::size_t> cases;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (text.substr(i).starts_with("cases(")) {
      out += "cases(";
      i += 5;
      cases.push_back(++depth);
    } else if (c == '(') {
      out += c;
      ++depth;
    } else if (c == ')') {
      // Compared before depth is lowered, since the stored depth counts the call's own
      // parenthesis.
      if (!cases.empty() && cases.back() == depth) cases.pop_back();
      if (depth > 0) --depth;
      out += c;
    } else if (c == '&') {
      out += !cases.empty() && cases.back() == depth ? "& quad" : "&";
    } else if (c == '\\') {
      out += c;
      // The escaped character is copied unseen, so \( and \& change neither the depth nor the
      // alignment.
      if (i + 1 < text.size()) out += text[++i];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace quarnel::pdfsource::markup
