/*
 * Shares HarfBuzz shape plans between threads through one process-wide cache, keyed by a 128-bit
 * hash of everything that goes into building a plan. A request looks under the shared lock, builds
 * on a miss with no lock held, then inserts under the exclusive lock. Each use sets the entry's
 * age to zero and each eviction pass raises it, so plans in steady use stay.
 */
#include <hb-ot.h>
#include <hb.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "morvane/layout/par.hpp"
#include "morvane/memo/evict.hpp"
#include "morvane/utils/hash.hpp"

namespace morvane::layout::par::shaping {

namespace {

struct KeyHash {
  std::size_t operator()(const utils::Hash128& h) const { return h.lo ^ (h.hi * 31); }
};

// The atomic makes an entry impossible to copy or move, so it has to be built inside the map. It
// also lets several readers reset the age at once while they hold only the shared lock.
struct Entry {
  std::shared_ptr<hb_shape_plan_t> plan;
  mutable std::atomic<std::size_t> age{0};  // passes since the last use
};

// Readers share the lock, a miss builds outside it. The memoisation layer's eviction
// ages the entries and drops the old ones.
struct PlanCache final : memo::CacheBase {
  std::shared_mutex lock;
  std::unordered_map<utils::Hash128, Entry, KeyHash> plans;

  void evict(std::size_t max_age) override {
    std::unique_lock write(lock);
    // The age is raised before the test: with max_age 2, an unused entry survives two passes and
    // goes on the third. Callers that still hold the shared_ptr keep a dropped plan alive.
    std::erase_if(plans, [&](auto& kv) { return ++kv.second.age > max_age; });
  }
  std::size_t entries() const override {
    std::shared_lock read(const_cast<std::shared_mutex&>(lock));
    return plans.size();
  }
};

PlanCache& cache() {
  static PlanCache* c = [] {
    auto* made = new PlanCache();  // never destroyed: workers may outlive statics
    memo::register_cache(*made);
    return made;
  }();
  return *c;
}

std::atomic<std::size_t> g_built{0};
std::atomic<std::size_t> g_requests{0};

}  // namespace

// Whatever create_shape_plan passes to HarfBuzz has to be hashed here, or two different requests
// would share one plan. The features are hashed in order, so the same features in another order
// give another key.
utils::Hash128 shape_plan_key(const library::text::FontInstance& font, bool rtl,
                              std::uint32_t script_tag, std::string_view language,
                              std::span<const PlanFeature> features) {
  utils::StableHasher h;
  font.hash(h);  // the font's identity and the instance's coordinates
  h.write_u8(rtl ? 1 : 0);
  h.write_u32(script_tag);
  h.write_u8(language.empty() ? 0 : 1);
  h.write_str(language);
  h.write_usize(features.size());
  for (const PlanFeature& f : features) {
    h.write_u32(f.tag);
    h.write_u32(f.value);
    h.write_u32(f.start);
    h.write_u32(f.end);
  }
  return h.finish128();
}

std::shared_ptr<hb_shape_plan_t> create_shape_plan(const library::text::FontInstance& font,
                                                   bool rtl, std::uint32_t script_tag,
                                                   std::string_view language,
                                                   std::span<const PlanFeature> features) {
  return create_shape_plan(shape_plan_key(font, rtl, script_tag, language, features), font, rtl,
                           script_tag, language, features);
}

// The key must come from shape_plan_key with these same arguments; it is not checked, and on a hit
// the other arguments are not read.
std::shared_ptr<hb_shape_plan_t> create_shape_plan(const utils::Hash128& key,
                                                   const library::text::FontInstance& font,
                                                   bool rtl, std::uint32_t script_tag,
                                                   std::string_view language,
                                                   std::span<const PlanFeature> features) {
  g_requests.fetch_add(1, std::memory_order_relaxed);
  PlanCache& c = cache();
  {
    std::shared_lock read(c.lock);
    if (auto it = c.plans.find(key); it != c.plans.end()) {
      it->second.age.store(0, std::memory_order_relaxed);
      return it->second.plan;
    }
  }
  hb_segment_properties_t props = HB_SEGMENT_PROPERTIES_DEFAULT;
  props.direction = rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR;
  props.script = hb_script_from_iso15924_tag(script_tag);
  props.language = language.empty() ? HB_LANGUAGE_INVALID
                                    : hb_language_from_string(language.data(),
                                                              static_cast<int>(language.size()));
  std::vector<hb_feature_t> list;
  list.reserve(features.size());
  for (const PlanFeature& f : features)
    list.push_back(hb_feature_t{f.tag, f.value, f.start, f.end});
  unsigned int ncoords = 0;
  const int* coords = hb_font_get_var_coords_normalized(font.hb_font(), &ncoords);
  hb_shape_plan_t* raw =
      hb_shape_plan_create2(font.hb_face(), &props, list.data(),
                            static_cast<unsigned int>(list.size()), coords, ncoords, nullptr);
  std::shared_ptr<hb_shape_plan_t> plan(raw, hb_shape_plan_destroy);
  std::unique_lock write(c.lock);
  // Another thread may have inserted the same key since the lookup. Its plan is then returned and
  // the one built here is destroyed, so two threads that miss together add 2 to g_requests but 1
  // to g_built.
  const auto [it, fresh] = c.plans.try_emplace(key);
  if (fresh) {
    it->second.plan = std::move(plan);
    g_built.fetch_add(1, std::memory_order_relaxed);
  }
  it->second.age.store(0, std::memory_order_relaxed);
  return it->second.plan;
}

std::size_t plans_built() { return g_built.load(); }
std::size_t plan_requests() { return g_requests.load(); }

}  // namespace morvane::layout::par::shaping
