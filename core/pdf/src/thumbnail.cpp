// A thumbnail's PDF: the start of the document, page 1 only and untagged, with one deadline
// for the compile and its retry without math.

#include <set>
#include <string>
#include <thread>

#include "export.hpp"
#include "morvane/highlight/highlight.hpp"
#include "quarnel/pdf/thumbnail.hpp"
#include "quarnel/pdf/world.hpp"

namespace quarnel::pdf {

namespace {

// More would only be a document made of code blocks in many languages.
constexpr std::size_t kWarmedSyntaxes = 8;

// The language tags of the source's code blocks: Markdown's fences (``` and ~~~, at any
// indentation, as inside lists) and AsciiDoc's "[source,LANG]".
std::set<std::string> code_tags(std::string_view source) {
  std::set<std::string> out;
  std::size_t pos = 0;
  while (pos < source.size() && out.size() < kWarmedSyntaxes) {
    std::size_t next = source.find('\n', pos);
    if (next == std::string_view::npos) next = source.size();
    std::string_view line = source.substr(pos, next - pos);
    pos = next + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    std::string_view tag;
    if (line.starts_with("```") || line.starts_with("~~~")) {
      const std::size_t after = line.find_first_not_of(line.front());
      line = after == std::string_view::npos ? std::string_view() : line.substr(after);
      while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
      tag = line.substr(0, line.find_first_of(" \t\r{`"));
    } else if (line.starts_with("[source,")) {
      line.remove_prefix(8);
      while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
      tag = line.substr(0, line.find_first_of(",] \t\r"));
    }
    if (!tag.empty()) out.emplace(tag);
  }
  return out;
}

// Work the page needs that does not wait on the text's evaluation, the built-in faces and
// the highlighting of its code, done on other cores meanwhile; each is kept for the rest of
// the process. Joined when dropped.
class WarmUp {
 public:
  explicit WarmUp(std::string_view source) {
    try {
      faces_ = std::jthread([] { fonts(); });
      if (auto tags = code_tags(source); !tags.empty())
        syntaxes_ = std::jthread([tags = std::move(tags)] {
          for (const std::string& tag : tags) morvane::highlight::builtin_syntax(tag);
        });
    } catch (...) {
      // No thread or memory to spare: the compile does the same work when it gets there.
    }
  }

 private:
  std::jthread faces_;
  std::jthread syntaxes_;
};

}  // namespace

std::expected<Bytes, exports::ExportError> thumbnail_pdf(std::string_view source,
                                                         util::format::Format format) {
  const auto deadline = std::chrono::steady_clock::now() + kThumbnailWait;
  const WarmUp warm_up(source);
  // No document path: nothing of the document's folder (images, settings, repository) is
  // read, so a thumbnail looks the same inside a sandbox and out of it.
  exports::ExportOptions options;
  options.format = format;
  const Compiler compiler{
      [](const CompileInput& input) {
        return engine_compile(
            input, PdfShape{.tagged = false, .first_page_only = true, .uncompressed = true});
      },
      kThumbnailWait, kThumbnailWait, deadline};
  return export_pdf(source, options, compiler);
}

}  // namespace quarnel::pdf
