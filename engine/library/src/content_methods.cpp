// The content type's scope: `func`, `has`, `at`, `fields` and `location`.

#include "content_elements.hpp"
#include "method_support.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/dict.hpp"
#include "morvane/library/introspection/location.hpp"

namespace morvane::library {

Value location_into_value(Location location) { return Cast<Location>::into(location); }

const char* content_docs() {
  return "A piece of document content. All markup and most functions produce content. Content is joined "
         "with `+` and repeated by multiplying it with an integer. Wherever content is expected, a string or "
         "none may be given as well: a string becomes text and none becomes empty content. The fields of "
         "content are read with dot syntax or the methods below; which fields an element has is documented "
         "with its function, and fields that were not given and have no value yet are absent.";
}

// Fields for which `get` yields nothing are left out rather than stored as none. The order of the
// element's table becomes the order of the entries.
Dict content_fields(const Content& c) {
  Dict out;
  const auto& fields = c.elem().table().fields;
  for (const FieldVtable& f : fields) {
    if (auto v = f.get(c)) out.make_mut().entries.insert(f.name, std::move(*v));
  }
  // The label is kept outside the element's field table, so the loop above cannot find it. Adding
  // it afterwards makes it the last entry.
  if (const auto label = c.label())
    out.make_mut().entries.insert("label", Value(LabelValue{utils::PicoStr::from_raw(label->raw)}));
  return out;
}

// Answers whether a field is set on this content, not merely whether the element knows it: a known
// but unset field gives false, and so does an unknown name.
bool content_has(const Content& c, std::string_view field) {
  if (field == "label") return c.label().has_value();
  const auto id = c.elem().table().field_id(field);
  // An id is not necessarily an index into `fields`, so it is checked before use. With three
  // fields, ids 0 to 2 can be looked up and any larger one gives false.
  if (!id || *id >= c.elem().table().fields.size()) return false;
  return c.elem().table().fields[*id].is_set(c);
}

namespace {

using namespace methods;
using K = Value::Kind;

// A method receives its content as an ordinary first argument, so this entry opens the parameter
// list of each record below.
constexpr ParamInfo kSelf = MORVANE_SELF(Content);

// The function is rebuilt from the element's table, so contents of the same element give functions
// that refer to the same table. Its span is detached because it was not written anywhere in a
// source.
SourceResult<Value> func_call(Engine&, Args& args) {
  MORVANE_TRY(self, expect<Content>(args, "self"));
  MORVANE_CHECK(finish(args));
  Func f;
  f.set_element(&self.elem().table());
  f.span = Span::detached();
  return Value(std::move(f));
}
// The record keeps only a span over this array, so the array needs static storage, as do the
// parameter arrays of the other methods.
const ParamInfo func_params[] = {kSelf};
const NativeFuncData func_rec{
    "func",
    "Func",
    "The content's element function. It creates elements of this kind, serves in set and show rules, "
    "and can be compared with the global functions to check what kind of element the content is.",
    {},
    std::span<const ParamInfo>(func_params),
    &kind_info<K::Func>,
    func_call};

// An unknown field name is a normal answer here and gives false; only wrong arguments lead to an
// error.
SourceResult<Value> has_call(Engine&, Args& args) {
  MORVANE_TRY(self, expect<Content>(args, "self"));
  MORVANE_TRY(field, expect<Str>(args, "field"));
  MORVANE_CHECK(finish(args));
  return Value(content_has(self, field.text.view()));
}
const ParamInfo has_params[] = {
    kSelf, ParamInfo{"field", "The field to look for.", &kind_info<K::Str>, nullptr, true, false,
                     false, true}};
const NativeFuncData has_rec{"has",
                             "Has",
                             "Whether the content has the specified field.",
                             {},
                             std::span<const ParamInfo>(has_params),
                             &kind_info<K::Bool>,
                             has_call};

// Tries the field first, then the given default, then fails. The default covers both causes of
// failure in `field_by_name`: a name the element does not have, and a field that it has but that
// is not set yet.
SourceResult<Value> at_call(Engine&, Args& args) {
  MORVANE_TRY(self, expect<Content>(args, "self"));
  MORVANE_TRY(field, expect<Str>(args, "field"));
  // The default has to be taken out before `finish` runs, which would otherwise report it as an
  // unexpected argument.
  MORVANE_TRY(fallback, named<Value>(args, "default"));
  MORVANE_CHECK(finish(args));
  auto v = self.field_by_name(field.text.view());
  if (v) return std::move(*v);
  // The test is whether a default was given, not what it holds, so an explicit none is returned as
  // the result.
  if (fallback) return std::move(*fallback);
  // The error kind from the lookup decides the wording, either an unknown field or one not known
  // at this point, and the message adds that no default was specified. It points at the span of
  // the call's arguments.
  return std::unexpected(
      message_at(v.error().message_no_default(self.elem(), field.text.view()), args.span()));
}
const ParamInfo at_params[] = {
    kSelf,
    ParamInfo{"field", "The field to access.", &kind_info<K::Str>, nullptr, true, false, false,
              true},
    ParamInfo{"default", "A default value to return if the field does not exist.", &any_info,
              nullptr, false, true, false, false}};
const NativeFuncData at_rec{
    "at",
    "At",
    "Accesses the specified field on the content. Returns the default value if the field does not exist, "
    "and fails if no default was given.",
    {},
    std::span<const ParamInfo>(at_params),
    &any_info,
    at_call};

// Builds a new dictionary on each call, so what a caller does to the result leaves the content
// alone.
SourceResult<Value> fields_call(Engine&, Args& args) {
  MORVANE_TRY(self, expect<Content>(args, "self"));
  MORVANE_CHECK(finish(args));
  return Value(content_fields(self));
}
const ParamInfo fields_params[] = {kSelf};
const NativeFuncData fields_rec{
    "fields",
    "Fields",
    "Returns the fields of this content: a dictionary from each field's name to its value, in field order, "
    "with the label last. For example, the fields of a heading hold its body, and its level once it is known.",
    {},
    std::span<const ParamInfo>(fields_params),
    &kind_info<K::Dict>,
    fields_call};

// Content without a location is no error: the default-made value returned then stands for none.
SourceResult<Value> location_call(Engine&, Args& args) {
  MORVANE_TRY(self, expect<Content>(args, "self"));
  MORVANE_CHECK(finish(args));
  if (const auto loc = self.location()) return location_into_value(*loc);
  return Value();
}
const ParamInfo location_params[] = {kSelf};
// The result type has to admit none next to the location value, since `location_call` returns
// either.
const NativeFuncData location_rec{
    "location",
    "Location",
    "The location of the content. It is only available on content returned by a query or given to a show "
    "rule, and none otherwise. It can be used with counters, state and queries.",
    {},
    std::span<const ParamInfo>(location_params),
    &kind_or_none_info<K::Dyn>,
    location_call};

// A method can be reached only through this list: a new one needs its call function, its record
// and an entry here. The pointers stay valid because the records have static storage.
const NativeFuncData* const kMethods[] = {&func_rec, &has_rec, &at_rec, &fields_rec, &location_rec};

}  // namespace

Scope content_scope() { return methods::scope_of(kMethods); }

}  // namespace morvane::library
