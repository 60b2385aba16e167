// Imports and includes: the module a source names (a value with a scope, a file, or a
// package through its manifest), and the names an import binds from it.

#include <algorithm>
#include <optional>

#include "morvane/library/foundations/bytes.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/module.hpp"
#include "morvane/library/foundations/path.hpp"
#include "morvane/library/foundations/ty.hpp"
#include "morvane/syntax/package.hpp"
#include "morvane/syntax/rooted_path.hpp"
#include "stack_guard.hpp"
#include "vm.hpp"

namespace morvane::eval {

using library::FileError;
using library::Module;
using library::Tracepoint;
using syntax::FileId;
using K = Value::Kind;

namespace {

// How deep files may nest through imports and includes (with the calls between them).
constexpr std::size_t kMaxImportDepth = 256;

// `text` joined onto the directory of `file`'s path, in the same root.
library::HintedStrResult<syntax::RootedPath> resolve_path(std::string_view text,
                                                          std::optional<FileId> file) {
  return library::PathOrStr{Str{SharedString(text)}}.resolve_if_some(file);
}

Diagnostics file_error_at(Span span, const FileError& e) { return error_at(span, e.message()); }

// The name is the one written in the manifest, and the entry is the file evaluated when the
// package is imported.
struct ResolvedPackage {
  std::string name;
  FileId entry;
};

// Reads, decodes, parses and validates the manifest in that order, then turns its entrypoint into
// a file id. A failure at any of these steps is reported at the import's source expression, not
// inside the manifest.
SourceResult<ResolvedPackage> resolve_package(Engine& engine, const syntax::PackageRef& ref,
                                              Span span) {
  // The manifest is looked up at the root of the package, whatever file the import is written in.
  auto manifest_path = syntax::VirtualPath().join("/morvane.toml");
  auto manifest_id = syntax::RootedPath(ref, std::move(*manifest_path)).intern();
  if (!manifest_id) return std::unexpected(error_at(span, manifest_id.error()));
  auto bytes = library::world_file(engine.world, *manifest_id);
  if (!bytes) return std::unexpected(file_error_at(span, bytes.error()));
  auto text = library::bytes_to_str(*bytes);
  if (!text) return std::unexpected(file_error_at(span, FileError{FileError::InvalidUtf8{}}));
  auto manifest = syntax::PackageManifest::parse(text->text.view());
  if (!manifest)
    return std::unexpected(
        error_at(span, "package manifest is malformed (" + manifest.error() + ")"));
  // Checked against the requested reference before the entrypoint is resolved, so a manifest that
  // does not fit it never leads to a file being loaded.
  if (auto valid = manifest->validate(ref); !valid) {
    return std::unexpected(error_at(span, valid.error()));
  }
  // Resolving against the manifest's own id keeps the entrypoint in the package's root: "src/main"
  // becomes /src/main there, not a path beside the importing file.
  auto entry = resolve_path(manifest->package.entrypoint, *manifest_id);
  if (!entry) return std::unexpected(error_at(span, std::move(entry.error())));
  auto entry_id = entry->intern();
  if (!entry_id) return std::unexpected(error_at(span, entry_id.error()));
  return ResolvedPackage{std::move(manifest->package.name), *entry_id};
}

// Loads the source, refuses cycles and excessive nesting, then evaluates the file with the current
// route. The source is fetched first, so a file that cannot be read is reported as such before the
// route is consulted.
SourceResult<Module> import_file(Engine& engine, FileId id, Span span) {
  auto source = library::world_source(engine.world, id);
  if (!source) return std::unexpected(file_error_at(span, source.error()));
  const memo::Tracked<library::Route> route = engine.route.track();
  // eval_file treats a file that is already on its route as an internal error, so a cycle has to
  // become an ordinary diagnostic here. If a imports b and b imports a, the route holds a by the
  // time of the second import.
  if (library::contains(route, id)) return std::unexpected(error_at(span, "cyclic import"));
  // Every file on the route records the questions of the files below it, so the work
  // and memory of a chain grow with its square: ten thousand files took minutes and
  // gigabytes. Nesting that no document needs is refused instead.
  if (!library::within(route, kMaxImportDepth))
    return std::unexpected(error_at(span, "maximum import depth exceeded"));
  // A chain of files importing each other nests one evaluation per file.
  auto body = [&] {
    // This is the memoised entry, so importing a file again can be answered from the cache without
    // running its body. The lambda refers to route and source in this frame, which therefore has
    // to outlast the call below.
    return eval(engine.world, *engine.library, engine.traced, engine.sink, route, *source);
  };
  return with_enough_stack(body, span);
}

// For a path that already knows its root: nothing is resolved against the importing file, the path
// is only turned into the id under which files are loaded.
SourceResult<Module> import_path(Engine& engine, const syntax::RootedPath& path, Span span) {
  auto id = path.intern();
  if (!id) return std::unexpected(error_at(span, id.error()));
  return import_file(engine, *id, span);
}

// Text beginning with @ names a package; other text is a path relative to the file that the span
// lies in.
SourceResult<Module> import_text(Engine& engine, std::string_view text, Span span) {
  if (text.starts_with('@')) {
    auto ref = syntax::PackageRef::from_str(text);
    if (!ref) return std::unexpected(error_at(span, ref.error()));
    auto package = resolve_package(engine, *ref, span);
    if (!package) return std::unexpected(std::move(package.error()));
    auto m = import_file(engine, package->entry, span);
    // eval_file names a module after the stem of its file, which for a package would be that of
    // the entry file; the manifest's name replaces it.
    if (m) m->name = SharedString(package->name);
    return m;
  }
  // The span belongs to the source expression, so its id is the importing file, and a relative
  // path starts from that file's directory.
  auto path = resolve_path(text, span.id());
  if (!path) return std::unexpected(error_at(span, std::move(path.error())));
  return import_path(engine, *path, span);
}

// Selects the wording of errors, the kind of tracepoint, and whether functions and types are
// accepted as a source.
enum class Statement { Import, Include };

struct Resolved {
  Value value;
  // True when a string or path value made a file load, false when the value already was a module,
  // function or type. A bare import in eval_import needs the difference to decide whether it may
  // bind a name.
  bool from_file = false;
};

// The statement's source as a value with a scope; strings are loaded as files.
SourceResult<Resolved> resolve_source(Vm& vm, ast::Expr source, Span statement, Statement kind) {
  auto v = eval_expr(vm, source);
  if (!v) return std::unexpected(std::move(v.error()));
  const Span at = source.to_untyped().span();
  const bool include = kind == Statement::Include;
  // Looks at the value at the moment it is called, so it may be used only on paths that have not
  // moved the value out.
  const auto wrong_type = [&] {
    const std::string found(library::type_name_of(*v));
    return std::unexpected(
        error_at(at, include ? "expected path or module, found " + found
                             : "expected path, module, function, or type, found " + found));
  };
  switch (v->kind()) {
    case K::Module:
      return Resolved{std::move(*v), false};
    case K::Type:
      // An include needs content to insert, which only a module can give, so a type is refused
      // here even though an import accepts it.
      if (include) return wrong_type();
      return Resolved{std::move(*v), false};
    case K::Func:
      if (include) return wrong_type();
      // Functions without a scope have no names to offer, and they get a message of their own
      // instead of the general type error.
      if (library::func_scope(*v->get_if<library::Func>()) == nullptr) {
        return std::unexpected(error_at(at, "cannot import from user-defined functions"));
      }
      return Resolved{std::move(*v), false};
    case K::Str: {
      const SharedString text = v->get_if<Str>()->text;
      auto m = import_text(vm.engine, text.view(), at);
      if (!m) {
        // Errors raised within the loaded file point into that file; the trace adds the statement
        // that brought it in. The tracepoint is built by a callback that picks the import or
        // include form.
        library::trace_diagnostics(
            m.error(), vm.engine.world,
            [&] { return include ? Tracepoint::include(text) : Tracepoint::import(text); },
            statement);
        return std::unexpected(std::move(m.error()));
      }
      return Resolved{Value(std::move(*m)), true};
    }
    case K::Dyn:
      // A path value names its file already, in its own root.
      if (const auto* p = library::dyn_cast<library::PathValue>(*v)) {
        // A path value has no source text to quote, so the trace shows its path within the root.
        const SharedString text(p->path().vpath().get_with_slash());
        auto m = import_path(vm.engine, p->path(), at);
        if (!m) {
          library::trace_diagnostics(
              m.error(), vm.engine.world,
              [&] { return include ? Tracepoint::include(text) : Tracepoint::import(text); },
              statement);
          return std::unexpected(std::move(m.error()));
        }
        return Resolved{Value(std::move(*m)), true};
      }
      // Dynamic values other than paths end here, with the same error as unsupported kinds.
      return wrong_type();
    default:
      return wrong_type();
  }
}

void append(std::vector<SourceDiagnostic>& out, Diagnostics diags) {
  for (const auto& d : diags) out.push_back(d);
}

void warn_same_name(Vm& vm, ast::Ident renamed) {
  warn_at(vm.engine, renamed.to_untyped().span(), "unnecessary import rename to same name");
}

// Walks an item's path from `scope`: the binding its last identifier names. A value on
// the way must have a scope; its error is at the identifier that named it.
SourceResult<library::Binding> walk_item(const library::Scope& scope, ast::ImportItemPath path) {
  const library::Scope* current = &scope;
  const library::Binding* found = nullptr;
  // Starts as the whole path, so that a path with no identifiers still has a place for its error.
  Span found_at = path.to_untyped().span();
  for (const ast::Ident ident : path.iter()) {
    // From the second identifier on, the search moves into the value found last. For a.b, the
    // first step finds a in the given scope and the second looks up b in the scope of a's value.
    if (found != nullptr) {
      current = library::value_scope(found->value);
      if (current == nullptr && found->value.kind() == K::Func) {
        return std::unexpected(error_at(found_at, "cannot import from user-defined functions"));
      }
      if (current == nullptr) {
        return std::unexpected(
            error_at(found_at, "expected module, function, or type, found " +
                                   std::string(library::type_name_of(found->value))));
      }
    }
    found_at = ident.to_untyped().span();
    found = current->get(ident.as_str());
    if (found == nullptr) return std::unexpected(error_at(found_at, "unresolved import"));
  }
  if (found == nullptr) return std::unexpected(error_at(found_at, "unresolved import"));
  // Returned as a copy, so the caller can move it into its own scope while the source's scope
  // stays as it was.
  return *found;
}

}  // namespace

// Loads the source, then binds in up to two ways: the whole value under a new name, and names from
// its scope by wildcard or item list. Only when neither is given does it derive a name from the
// source expression.
SourceResult<Value> eval_import(Vm& vm, ast::ModuleImport node) {
  const ast::Expr source = node.source();
  const Span source_span = source.to_untyped().span();
  auto resolved = resolve_source(vm, source, node.to_untyped().span(), Statement::Import);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  const auto new_name = node.new_name();
  if (new_name) {
    // Only a source that is a plain identifier can be compared, as when m is imported as m; the
    // rename is still carried out after the warning.
    if (const auto ident = source.as<ast::Ident>();
        ident && ident->as_str() == new_name->as_str()) {
      warn_same_name(vm, *new_name);
    }
    // The value is copied, not moved, since the scope read below belongs to the one kept in
    // resolved. This does not end the import: an item list may follow the new name.
    vm.bind(*new_name, resolved->value);
  }
  // Every accepted source has a scope; the value keeps it alive while names are copied.
  const library::Scope* scope = library::value_scope(resolved->value);
  // Gives the code below a scope it can always dereference; static storage keeps the pointer valid
  // for the whole call.
  static const library::Scope kEmpty;
  if (scope == nullptr) scope = &kEmpty;
  const auto imports = node.imports();
  if (imports && imports->variant() == ast::Imports::Variant::Wildcard) {
    // The bindings are taken over as they are stored, along with the spans they already carry.
    for (const auto& [name, binding] : *scope) vm.scopes.top().bind(name, binding);
    return Value();
  }
  if (imports) {
    // Errors are gathered so that one bad item does not hide the others. With a, missing and b in
    // the list, a and b are bound and the import then fails with the error for the middle one.
    std::vector<SourceDiagnostic> errors;
    if (const auto items = imports->items()) {
      for (const ast::ImportItem item : items->iter()) {
        auto found = walk_item(*scope, item.path());
        if (!found) {
          append(errors, std::move(found.error()));
          continue;
        }
        const ast::Ident bound = item.bound_name();
        // The comparison is with the last identifier of the path, so a.b renamed to b is reported
        // as unnecessary too.
        if (item.variant() == ast::ImportItem::Variant::Renamed &&
            bound.as_str() == item.path().name().as_str()) {
          warn_same_name(vm, bound);
        }
        vm.bind_copy(bound, std::move(*found));
      }
    }
    if (!errors.empty()) return std::unexpected(Diagnostics(std::move(errors)));
    return Value();
  }
  // A new name has already been bound above, so the source need not suggest one.
  if (new_name) return Value();
  // A bare import binds the name the source suggests, where one can be told.
  auto name = node.bare_name();
  // Two failures are kept apart: a suggested name that cannot be an identifier is reported here,
  // while a source that suggests none falls through to the dynamic import error at the end.
  if (!name && name.error() != syntax::ast::BareImportError::Dynamic) {
    return std::unexpected(
        error_at(source_span, HintedString("module name would not be a valid identifier")
                                  .with_hint(SharedString("you can rename the import with `as`"))));
  }
  // A loaded file may take its name only from a string literal. A variable holding a path does
  // suggest its own name, but from_file is set for it, so it falls through and needs an explicit
  // name.
  if (name && (source.as<ast::Str>() || !resolved->from_file)) {
    // The identifier already refers to this value, so binding it again under the same name changes
    // nothing.
    if (source.as<ast::Ident>()) warn_at(vm.engine, source_span, "this import has no effect");
    // The scope pointer taken earlier leads into this value, so it must not be read once the value
    // has been moved into the binding.
    vm.scopes.top().bind(std::move(*name),
                         library::Binding(std::move(resolved->value), source_span));
    return Value();
  }
  return std::unexpected(
      error_at(source_span, HintedString("dynamic import requires an explicit name")
                                .with_hint(SharedString("you can name the import with `as`"))));
}

SourceResult<Value> eval_include(Vm& vm, ast::ModuleInclude node) {
  auto resolved = resolve_source(vm, node.source(), node.to_untyped().span(), Statement::Include);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  // The module is taken without a check because resolve_source, when called for an include,
  // returns nothing but modules; accepting another kind there would break this line. No name is
  // bound: the module's content is the result.
  return Value(library::module_content(std::move(*resolved->value.get_if<Module>())));
}

}  // namespace morvane::eval
