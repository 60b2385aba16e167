// Inline content as markup.

#include <array>
#include <string_view>

#include "notes_state.hpp"
#include "quarnel/export/assets.hpp"
#include "quarnel/extras/keys.hpp"
#include "quarnel/pdfsource/markup.hpp"
#include "quarnel/util/text.hpp"

namespace quarnel::pdfsource::markup {

namespace {

constexpr std::array<std::string_view, 6> kImageKinds = {"png", "jpg", "jpeg",
                                                         "gif", "svg", "webp"};

// A prefix is enough, so a class such as "md-button--primary" counts too.
bool is_button(const doc::Attributes& attrs) {
  for (const auto& c : attrs->classes)
    if (c.starts_with("md-button")) return true;
  return false;
}

// Targets that would run code or carry a payload where the reader clicks.
bool refused_scheme(std::string_view url) {
  // Leading white space is skipped and ASCII capitals are folded before comparing, so "
  // JavaScript:x" matches "javascript:". A refused link loses only its target: its text is still
  // written.
  url = util::text::trim_start(url, util::text::Space::White);
  for (const std::string_view scheme : {"javascript:", "vbscript:", "data:"}) {
    if (url.size() < scheme.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < scheme.size() && same; ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      same = c == scheme[i];
    }
    if (same) return true;
  }
  return false;
}

// The trailing space is part of the match: attributes are inserted right after it, and an icon
// whose markup starts in another way is left out.
constexpr std::string_view kSvgStart = "<svg ";

}  // namespace

std::string Writer::inlines(const doc::Inlines& inlines) {
  std::string out;
  inlines_into(inlines, out);
  return out;
}

void Writer::inlines_into(const doc::Inlines& inlines, std::string& out) {
  for (const doc::Inline& in : doc::visible(inlines)) inline_(in, out);
}

// With review notes on, the state gets the raw text, not the escaped form, because note positions
// count the characters of the document and not the backslashes added for the engine.
void Writer::text(std::string_view text, std::string& out) {
  if (notes) {
    notes->text(text, out);
    return;
  }
  out += escape(text);
}

void Writer::inline_(const doc::Inline& in, std::string& out) {
  std::visit(
      [&](const auto& held) {
        const auto& k = doc::payload(held);
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, doc::inl::Text>) {
          text(k.text, out);
        } else if constexpr (std::is_same_v<K, doc::inl::SoftBreak>) {
          if (notes)
            notes->soft_break(out);
          else
            out += ' ';
        } else if constexpr (std::is_same_v<K, doc::inl::LineBreak>) {
          out += "\\\n";
        } else if constexpr (std::is_same_v<K, doc::inl::Code>) {
          // The state needs both forms: the code's own characters, which count towards note
          // positions, and the finished call to write.
          std::string call = "#raw(" + string(k.text) + ")";
          if (notes)
            notes->code(k.text, std::move(call), out);
          else
            out += call;
        } else if constexpr (std::is_same_v<K, doc::inl::Math>) {
          // Trimmed exactly as from_inlines trims it, since the trimmed text is the map's key; any
          // difference would make every lookup of a padded formula miss.
          const std::string_view source = util::text::trim(k.literal, util::text::Space::White);
          const std::string_view display = k.display ? ", display: true" : "";
          // A formula is missing from the map when math was skipped, the formula was filtered out,
          // or its conversion gave nothing. Its LaTeX source is then handed over instead.
          if (const auto it = math_.find(source); it != math_.end()) {
            out += "#qnv-math(" + string(rewrite_cases(it->second));
          } else {
            out += "#qnv-math-source(" + string(source);
          }
          // The call is still open here, so the argument fits either branch: a converted "a+b"
          // shown as display math ends up as #qnv-math("a+b", display: true).
          out += display;
          out += ')';
        } else if constexpr (std::is_same_v<K, doc::inl::Emphasis>) {
          out += "#emph[";
          inlines_into(k.children, out);
          out += ']';
        } else if constexpr (std::is_same_v<K, doc::inl::Strong>) {
          out += "#strong[";
          inlines_into(k.children, out);
          out += ']';
        } else if constexpr (std::is_same_v<K, doc::inl::Strikethrough>) {
          out += "#strike[";
          inlines_into(k.children, out);
          out += ']';
        } else if constexpr (std::is_same_v<K, doc::inl::Link>) {
          const bool button = is_button(k.attrs);
          // The bold wrapper opens outside the link and so must close after it. It depends on the
          // class alone: a button without a usable target is still bold text.
          if (button) out += "#strong[";
          // An empty target must not get this far, as label() returns nothing for an empty id and
          // the call would have no argument.
          const bool anchor =
              k.target.kind == doc::LinkTarget::Kind::Anchor && !k.target.text.empty();
          const bool url = k.target.kind == doc::LinkTarget::Kind::External &&
                           !k.target.text.empty() && !refused_scheme(k.target.text);
          if (anchor)
            out += "#link(" + label(k.target.text) + ")[";
          else if (url)
            out += "#link(" + string(k.target.text) + ")[";
          inlines_into(k.children, out);
          if (anchor || url) out += ']';
          if (button) out += ']';
        } else if constexpr (std::is_same_v<K, doc::inl::Image>) {
          std::optional<exports::assets::LocalImage> local;
          // Without a document folder no image can be resolved, and each one becomes the
          // placeholder with its description and address.
          if (folder_) local = exports::assets::local_image(*folder_, k.url, kImageKinds);
          if (local)
            out += "#qnv-image(" + string(local->relative) + ", alt: " + string(k.alt) + ")";
          else
            out += "#qnv-missing-image(" + string(k.alt) + ", " + string(k.url) + ")";
        } else if constexpr (std::is_same_v<K, doc::inl::FootnoteRef>) {
          // Only a marker is written, because whether this citation carries the note's text is
          // known once the whole body is put together. The third footnote in the map's order gives
          // 0x01, "2", 0x02. escape() and string() drop both bytes from document text, so it
          // cannot imitate a marker. A name with no footnote prints nothing.
          if (const auto it = footnotes_.find(k.name); it != footnotes_.end()) {
            out += '\x01';
            out += std::to_string(it->second);
            out += '\x02';
          }
        } else if constexpr (std::is_same_v<K, doc::inl::Html>) {
          // raw HTML has no place in a PDF
        } else if constexpr (std::is_same_v<K, doc::inl::Icon>) {
          // Returns from the visitor only, so the inlines after this icon are still written.
          if (!k.svg.starts_with(kSvgStart)) return;
          // The new attributes go ahead of the icon's own: <svg width="24"> becomes <svg
          // fill="currentColor" color="currentColor" width="24">.
          std::string svg = "<svg fill=\"currentColor\" color=\"currentColor\" ";
          svg.append(k.svg, kSvgStart.size());
          out += "#qnv-icon(" + string(svg) + ", alt: " + string(k.name) + ")";
        } else if constexpr (std::is_same_v<K, doc::inl::Keys>) {
          // Put in as a string literal, so the key names need string quoting and not markup
          // escaping.
          out += '#';
          out += string(extras::text(k.keys));
        } else if constexpr (std::is_same_v<K, doc::inl::Annotation>) {
          out += "#super[" + std::to_string(k.number) + "]";
        } else if constexpr (std::is_same_v<K, doc::inl::Span>) {
          inlines_into(k.children, out);
        }
      },
      in.kind);
}

}  // namespace quarnel::pdfsource::markup
