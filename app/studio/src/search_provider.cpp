/*
 * Answers the desktop shell's searches by unpacking each D-Bus call, running the matching
 * SearchProvider method and packing its result into the reply. The provider reaches the catalog
 * and the application through its hooks. A search replaces the remembered entries; later calls for
 * metas or an activation look there first and ask the catalog about other ids.
 */
#include "search_provider.hpp"

#include <gio/gio.h>

#include <exception>

namespace quarnel::app::studio {
namespace {

constexpr const char* kInterface = "org.gnome.Shell.SearchProvider2";

// The argument order here has to agree with call(), which picks arguments by position, and the
// interface name has to equal kInterface.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.gnome.Shell.SearchProvider2">
    <method name="GetInitialResultSet">
      <arg type="as" name="terms" direction="in"/>
      <arg type="as" name="results" direction="out"/>
    </method>
    <method name="GetSubsearchResultSet">
      <arg type="as" name="previous_results" direction="in"/>
      <arg type="as" name="terms" direction="in"/>
      <arg type="as" name="results" direction="out"/>
    </method>
    <method name="GetResultMetas">
      <arg type="as" name="identifiers" direction="in"/>
      <arg type="aa{sv}" name="metas" direction="out"/>
    </method>
    <method name="ActivateResult">
      <arg type="s" name="identifier" direction="in"/>
      <arg type="as" name="terms" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="LaunchSearch">
      <arg type="as" name="terms" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
  </interface>
</node>)";

// The shell sends a few words; a caller that sends more gets them cut, not the app stalled.
constexpr std::size_t kMaxTerms = 10'000;

// "&s" lends a pointer into the variant and emplace_back copies the text, so the result stays
// valid after the array is released.
std::vector<std::string> strings_of(GVariant* array) {
  std::vector<std::string> out;
  GVariantIter iter;
  g_variant_iter_init(&iter, array);
  const char* s = nullptr;
  while (out.size() < kMaxTerms && g_variant_iter_next(&iter, "&s", &s)) out.emplace_back(s);
  return out;
}

// Returns a floating reference, which the "(@as)" format in the callers takes over; they must not
// unref it.
GVariant* string_array(const std::vector<std::string>& items) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
  for (const auto& s : items) g_variant_builder_add(&b, "s", s.c_str());
  return g_variant_builder_end(&b);
}

// The terms "release" and "notes" give "release notes"; no terms give an empty string.
std::string joined(const std::vector<std::string>& terms) {
  std::string out;
  for (const auto& t : terms) {
    if (!out.empty()) out += ' ';
    out += t;
  }
  return out;
}

// GDBus checks the arguments against the introspection data before calling, so the child indexes
// are used without tests here. Each branch answers the invocation once, and that answer also gives
// up the invocation, so a new branch has to do the same.
void call(GDBusConnection*, const char*, const char*, const char*, const char* method,
          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<SearchProvider*>(data);
  const std::string name = method;
  // Nothing may leave through the bus's C callback; a failed call is answered as one.
  try {
    if (name == "GetInitialResultSet") {
      GVariant* terms = g_variant_get_child_value(parameters, 0);
      auto ids = self->search(strings_of(terms));
      g_variant_unref(terms);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(@as)", string_array(ids)));
    } else if (name == "GetSubsearchResultSet") {
      // The terms are the second argument here. The previous results before them are not used: a
      // narrowed search runs over the whole catalog again and may return documents that were not
      // among them.
      GVariant* terms = g_variant_get_child_value(parameters, 1);
      auto ids = self->search(strings_of(terms));
      g_variant_unref(terms);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(@as)", string_array(ids)));
    } else if (name == "GetResultMetas") {
      GVariant* ids = g_variant_get_child_value(parameters, 0);
      auto entries = self->metas(strings_of(ids));
      g_variant_unref(ids);
      GVariantBuilder metas;
      g_variant_builder_init(&metas, G_VARIANT_TYPE("aa{sv}"));
      // Each entry opens a dictionary of its own inside the outer array, and it must be closed
      // before the next one opens.
      for (const auto& e : entries) {
        g_variant_builder_open(&metas, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&metas, "{sv}", "id", g_variant_new_string(e.id.c_str()));
        g_variant_builder_add(&metas, "{sv}", "name", g_variant_new_string(e.title.c_str()));
        g_variant_builder_add(&metas, "{sv}", "description",
                              g_variant_new_string(e.detail.c_str()));
        g_variant_builder_add(&metas, "{sv}", "gicon",
                              g_variant_new_string("studio.quarnel.Studio"));
        g_variant_builder_close(&metas);
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(aa{sv})", &metas));
    } else if (name == "ActivateResult") {
      const char* id = nullptr;
      // The id is borrowed from the parameters and is copied into a string for activate().
      g_variant_get_child(parameters, 0, "&s", &id);
      self->activate(id ? id : "");
      // The method declares no output, so a null value sends an empty reply.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "LaunchSearch") {
      GVariant* terms = g_variant_get_child_value(parameters, 0);
      self->launch_search(strings_of(terms));
      g_variant_unref(terms);
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                            "No such method");
    }
  } catch (const std::exception&) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED,
                                          "The search could not be answered");
  }
}

}  // namespace

namespace {
// The two null handlers are for reading and writing properties, of which the interface declares
// none.
const GDBusInterfaceVTable kProviderVTable{call, nullptr, nullptr, {}};
}  // namespace

// Registering the object makes this reachable for bus calls, so it comes after the hooks those
// calls use are in place.
SearchProvider::SearchProvider(GDBusConnection* bus, Hooks hooks)
    : hooks_(std::move(hooks)),
      object_(bus, kObjectPath, kIntrospection, kInterface, &kProviderVTable, this) {}

std::vector<std::string> SearchProvider::search(const std::vector<std::string>& terms) {
  // Hooks are optional and tested before use, because calling an empty std::function throws.
  // Without a catalog the search returns no ids and leaves the remembered entries as they were.
  intents::DocumentCatalog* catalog = hooks_.catalog ? hooks_.catalog() : nullptr;
  if (!catalog) return {};
  if (hooks_.hold) hooks_.hold();
  auto found = catalog->matches(joined(terms), kResultLimit);
  if (hooks_.release) hooks_.release();
  std::vector<std::string> ids;
  // Replaced only once the catalog has answered, so the map holds one search's entries and does
  // not grow from search to search.
  shown_.clear();
  for (auto& e : found) {
    // The id is copied out before the entry itself is moved into the map.
    ids.push_back(e.id);
    shown_.emplace(e.id, std::move(e));
  }
  return ids;
}

std::vector<intents::CatalogEntry> SearchProvider::metas(const std::vector<std::string>& ids) {
  std::vector<intents::CatalogEntry> out;
  intents::DocumentCatalog* catalog = hooks_.catalog ? hooks_.catalog() : nullptr;
  // Each lookup walks the catalog: a caller naming many unknown ids gets a few looked up.
  std::size_t lookups = 0;
  for (const auto& id : ids) {
    // Remembered entries cost no lookup and do not count towards the limit; they are found even
    // while there is no catalog.
    if (auto it = shown_.find(id); it != shown_.end()) {
      out.push_back(it->second);
    } else if (catalog && lookups++ < kResultLimit) {
      // With a limit of 5, eight ids that are not remembered cause five lookups, and the last
      // three are left out. An id the catalog does not have uses up a lookup too.
      if (auto e = catalog->entry(id)) out.push_back(std::move(*e));
    }
  }
  return out;
}

// An id comes from the caller, so it has to be remembered from a search or found in the catalog
// before it is opened.
void SearchProvider::activate(const std::string& id) {
  intents::DocumentCatalog* catalog = hooks_.catalog ? hooks_.catalog() : nullptr;
  // Only what the catalog lists opens this way; the path is the shell's to name, not to choose.
  bool listed = shown_.contains(id);
  if (!listed && catalog) listed = catalog->entry(id).has_value();
  // Presence is checked even for a remembered entry, since the file may have gone after the
  // search. An id that is not listed ends in the same unavailable hook as a missing document.
  if (listed && intents::DocumentCatalog::is_present(id)) {
    if (hooks_.open) hooks_.open(id);
  } else if (hooks_.unavailable) {
    hooks_.unavailable();
  }
}

void SearchProvider::launch_search(const std::vector<std::string>& terms) {
  // The words go on as one string, in the same form that search() gives to the catalog.
  if (hooks_.launch_search) hooks_.launch_search(joined(terms));
}

}  // namespace quarnel::app::studio
