#pragma once
// The font families installed on the system, as the font settings list and choose them,
// and the reading fonts the settings suggest. The names are the ones fontconfig gives, which
// is also where the preview's web view finds fonts by name.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/reading_style.hpp"

namespace quarnel::app::settings {

std::optional<FontRole> font_role(std::string_view raw);  // "body", "code"
std::string_view raw_value(FontRole role);

// Named apart from the preview's FontListing of the platform services, which the desktop
// implements with the fontconfig listing below.
namespace installed_fonts {

struct Family {
  std::string name;
  bool is_fixed_pitch = false;  // the family's first face
  friend bool operator==(const Family&, const Family&) = default;
};

// The platform's font list.
class Listing {
 public:
  virtual ~Listing() = default;
  virtual std::set<std::string> installed_family_names() const = 0;
  // Whether at least one face of exactly this family can be loaded.
  virtual bool can_load_family(const std::string& name) const = 0;
  virtual std::vector<Family> installed_families() const = 0;
};

// fontconfig's current configuration: each font's first family name.
class FontconfigListing final : public Listing {
 public:
  std::set<std::string> installed_family_names() const override;
  bool can_load_family(const std::string& name) const override;
  std::vector<Family> installed_families() const override;
};

struct Suggestion {
  std::string name;
  std::string detail;
  std::string url;
  // The installed family that stands for it: the exact name, else the first name in
  // plain string order that begins with it.
  std::optional<std::string> installed_family(const std::set<std::string>& installed) const;
};

const std::vector<Suggestion>& suggested();

enum class Generic { sans_serif, serif, monospace };
// The installed family fontconfig picks for a generic name, as the preview's web view
// does; none when no font is installed at all.
std::optional<std::string> generic_family(Generic generic);

// The installed names widened by those of `including` that can still be loaded.
std::set<std::string> family_names(const Listing& listing,
                                   const std::vector<std::string>& including);
// The order a chooser lists families in: for code the fixed-pitch ones first, then the
// file manager's order of names; a stable sort.
std::vector<Family> ordered(std::vector<Family> families, FontRole role);

}  // namespace installed_fonts

}  // namespace quarnel::app::settings
