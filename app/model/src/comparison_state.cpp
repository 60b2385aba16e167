// The older version a document is compared with, rendered once, for every render to
// measure against.

#include "quarnel/app/document_model.hpp"

namespace quarnel::app::model {

void DocumentModel::set_compared(std::optional<OlderVersion> version, Done done) {
  compared_version_.set(version);
  compared_render_.set(std::nullopt);
  if (!version) return render(std::move(done));
  RenderFunction render_fn = render_markdown;
  std::weak_ptr<DocumentModel> weak = weak_from_this();
  auto work = [render_fn, text = version->text, path = document_path()] {
    return render_fn(text, path);
  };
  runtime::run_in_background(
      services_.pool, runtime::Priority::user_initiated, services_.main, std::move(work),
      [weak, version = std::move(*version),
       done = std::move(done)](core_api::CoreResult<core_api::RenderResult> older) mutable {
        auto self = weak.lock();
        // A newer call took over: it renders.
        if (!self || self->compared_version_.peek() != version) {
          if (done) done();
          return;
        }
        if (older)
          self->compared_render_.set(
              ComparedRender{std::move(older->blocks), std::move(older->html)});
        else
          self->compared_render_.set(std::nullopt);
        self->render(std::move(done));
      });
}

}  // namespace quarnel::app::model
