#pragma once
// The web view that shows a preview page, as its controller sees it: it runs page calls
// and offers the few other things the controller needs of it. The WebKit side implements
// it; tests use a fake.

#include <functional>
#include <optional>
#include <string>

#include "quarnel/app/page_bridge.hpp"
#include "quarnel/app/page_geometry.hpp"
#include "quarnel/app/platform_services.hpp"
#include "quarnel/app/signal.hpp"

namespace quarnel::app::page_bridge {

class PreviewPageView : public PageBridge {
 public:
  virtual void set_page_zoom(double zoom) = 0;
  // Calls `f` at once with whether the view's appearance is dark, then on every change.
  [[nodiscard]] virtual runtime::Subscription observe_appearance(
      std::function<void(bool dark)> f) = 0;
  // PNG bytes of a region given in view points (all of the view when none), and its size.
  struct Snapshot {
    std::string png;
    PointSize size;
  };
  virtual void snapshot(std::optional<PageRect> rect,
                        std::function<void(std::optional<Snapshot>)> done) = 0;
  // Loads the page's index again.
  virtual void load_index() = 0;
};

}  // namespace quarnel::app::page_bridge
