// The visible text of a parse-tree block, as notes quote it.
#include "quarnel/markdown/node.hpp"
#include "quarnel/review/anchor.hpp"

namespace quarnel::review::anchor {
namespace {

using markdown::Node;
using markdown::NodeKind;

void enter(const Node& n, BlockCollector& out) {
    const std::uint64_t line = n.pos.start_line;
    switch (n.kind) {
        case NodeKind::Text:
        case NodeKind::Code:
            out.text(n.literal, line);
            return;
        case NodeKind::CodeBlock:
            // A fence line comes before the code.
            out.text(n.literal, line + (n.code.fenced ? 1 : 0));
            return;
        case NodeKind::SoftBreak:
        case NodeKind::LineBreak:
            out.space(line);
            return;
        // Nodes with no text of their own, and inline containers: only their children count.
        case NodeKind::FrontMatter:
        case NodeKind::Raw:
        case NodeKind::Emphasis:
        case NodeKind::Strong:
        case NodeKind::Strikethrough:
        case NodeKind::Highlight:
        case NodeKind::Superscript:
        case NodeKind::Subscript:
        case NodeKind::Underline:
        case NodeKind::Spoiler:
        case NodeKind::WikiLink:
        case NodeKind::Link:
        case NodeKind::Image:
        case NodeKind::FootnoteReference:
        case NodeKind::HtmlInline:
        case NodeKind::Math:
            return;
        default:
            // Block-level nodes, the named containers included: a space, then the children.
            out.space(line);
            return;
    }
}

}  // namespace

void collect(const markdown::Node& node, BlockCollector& out) {
    const Node* n = &node;
    while (true) {
        enter(*n, out);
        if (n->first) {
            n = n->first;
            continue;
        }
        while (n != &node && !n->next) n = n->parent;
        if (n == &node) return;
        n = n->next;
    }
}

}  // namespace quarnel::review::anchor
