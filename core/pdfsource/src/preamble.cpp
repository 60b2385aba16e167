// The helper definitions every main source carries, after its page set-up.

#include "preamble.hpp"

namespace quarnel::pdfsource {

// Each helper is called by the body (or by another helper); the lengths are the export's.
// The converter's handler scope is imported by the first formula: evaluating its handler
// files is most of a short document's typesetting, and a document without math needs none
// of it.
const std::string_view kHelpers = R"MRV(#let qnv-alert(kind, title, body) = {
  let color = qnv.at(kind, default: qnv.note)
  block(
    width: 100%, inset: (x: 10pt, y: 8pt), radius: (right: 4pt), breakable: true,
    stroke: (left: 2.5pt + color), fill: color.lighten(93%),
    [#text(fill: color, weight: "semibold", title) \ #body],
  )
}
#let qnv-task(done) = box(width: 0.9em, text(font: "DejaVu Sans Mono", if done { "☑" } else { "☐" }))
#let qnv-tab-label(body) = block(above: 1em, below: 0.5em, sticky: true, text(size: 0.85em, weight: "bold", fill: qnv.muted, body))
#let qnv-code-title(title) = block(above: 1em, below: 0.4em, sticky: true, text(font: "DejaVu Sans Mono", size: 0.85em, weight: "bold", fill: qnv.muted, title))
#let qnv-rule() = line(length: 100%, stroke: 0.5pt + qnv.border)
#let qnv-notes(items) = block(above: 0.6em, below: 1em, text(size: 0.85em, fill: qnv.muted, enum(tight: true, ..items)))
#let qnv-review-hl(body) = highlight(fill: qnv.accent.transparentize(78%), body)
#let qnv-review-marker(n) = link(label("qnvnote-" + str(n)), box(inset: (x: 1.6pt), outset: (y: 1pt), radius: 1.5pt, fill: qnv.accent, text(size: 0.62em, fill: white, weight: "bold", baseline: -0.45em, str(n))))
#let qnv-review-bar(body) = block(stroke: (left: 2pt + qnv.accent), inset: (left: 8pt), width: 100%, body)
#show figure.where(kind: "qnvnote"): set block(breakable: true)
#show figure.where(kind: "qnvnote"): it => align(left, it.body)
#let qnv-review-item(n: 0, action: "", status: "", origin: "", quote: "", note: "", replies: ()) = figure(kind: "qnvnote", supplement: [Note], numbering: "1", outlined: false, gap: 0pt, block(above: 0.6em, below: 0.6em, width: 100%, {
  text(weight: "bold", fill: qnv.accent, str(n) + ". " + action)
  if status != "" { text(fill: qnv.muted, " · " + status) }
  if origin != "" { text(fill: qnv.muted, style: "italic", " · " + origin) }
  if quote != "" { linebreak(); text(fill: qnv.muted, size: 0.9em, "“" + quote + "”") }
  if note != "" { linebreak(); text(note) }
  for r in replies { linebreak(); text(weight: "bold", r.at(0) + ": "); text(r.at(1)) }
}))
#let qnv-review-notes(items) = block(above: 1em, below: 1.2em, inset: 8pt, radius: 3pt, width: 100%, stroke: (left: 2pt + qnv.accent), fill: qnv.accent.transparentize(94%), {
  text(weight: "bold", size: 0.9em)[Review notes]
  for it in items { it }
})
#let qnv-review-summary(actions: (), statuses: (), rows: (), keep: (), unplaced: ()) = {
  block(below: 1em, text(size: 1.6em, weight: "bold")[Review notes])
  context {
    let title = document.title
    if title != none { par(text(fill: qnv.muted, title)) }
  }
  par(text(fill: qnv.muted, datetime.today().display("[month repr:long] [day padding:none], [year]")))
  par(actions.map(a => a.at(0) + " " + str(a.at(1))).join(" · "))
  par(statuses.map(s => s.at(0) + " " + str(s.at(1))).join(" · "))
  if rows.len() > 0 {
    table(
      columns: (auto, auto, 1fr, auto, auto), stroke: none, inset: 4pt,
      table.header(strong[No.], strong[Action], strong[Note], strong[Section], strong[Page]),
      ..rows.map(r => (
        link(label("qnvnote-ref-" + str(r.at(0))), str(r.at(0))),
        if r.at(4) != "" { r.at(1) + " · " + r.at(4) } else { r.at(1) },
        r.at(2),
        r.at(3),
        context str(counter(page).at(label("qnvnote-ref-" + str(r.at(0)))).first()),
      )).flatten(),
    )
  }
  if keep.len() > 0 {
    par(strong[Marked to keep])
    for k in keep {
      par(text(fill: qnv.muted, "“" + k.at(0) + "”" + if k.at(1) != "" { " — " + k.at(1) } else { "" }))
    }
  }
  if unplaced.len() > 0 {
    par(strong[Couldn't place in the text])
    for u in unplaced {
      par[#strong(u.at(0)): “#u.at(1)”#if u.at(2) != "" [ — #u.at(2)]]
    }
  }
  pagebreak()
}
#let qnv-icon(svg, alt: "") = box(baseline: 15%, context {
  let fill = if type(text.fill) == color { text.fill.to-hex() } else { qnv.fg.to-hex() }
  image(bytes(svg.replace("currentColor", fill)), format: "svg", height: 1em, alt: alt)
})
#let qnv-image(path, alt: "") = figure(image(path, alt: alt, width: 100%), supplement: none)
#let qnv-missing-image(alt, src) = block(
  stroke: (paint: qnv.border, dash: "dashed"), inset: 8pt, radius: 3pt,
  text(fill: qnv.muted, size: 0.85em)[Image not included: #alt (#raw(src))],
)
#let qnv-math(src, display: false) = {
  import "/qnv/kelvex/specs/mod.mrv": kelvex-scope
  math.equation(block: display, eval("$" + src + "$", scope: kelvex-scope))
}
#let qnv-math-source(src, display: false) = if display {
  block(width: 100%, align(center, raw(src)))
} else { raw(src) }
#let qnv-diagram(key, alt: "") = layout(size => {
  let svg = bytes(sys.inputs.at(key))
  let natural = image(svg, format: "svg", alt: alt)
  let w = measure(natural).width
  align(center, if w > size.width { image(svg, format: "svg", alt: alt, width: 100%) } else { natural })
})
#let qnv-diagram-source(src, label: "Mermaid diagram (source)") = block(
  width: 100%, fill: qnv.surface, inset: 9pt, radius: 4pt, breakable: true,
  [#text(size: 0.8em, fill: qnv.muted, label) \ #raw(block: true, src)],
)
)MRV";

}  // namespace quarnel::pdfsource
