/*
 * Renders text by pairing the format of the document's name with the dialect from dialect_for.
 */
#include "quarnel/site/render_document.hpp"

#include "quarnel/site/dialect_for.hpp"

namespace quarnel::site {

render::RenderResult render_document(std::string_view text, const std::filesystem::path& document) {
  return render::render_with(text, util::format::of(document), dialect_for(document));
}

}  // namespace quarnel::site
