/*
 * Creates the session that ties together an identifier, a preview controller and a document model.
 * The controller is made first because the model needs it, and it learns of the session last, when
 * all parts are in place.
 */
#include "quarnel/app/document_session.hpp"

#include <random>

#include <fmt/format.h>

namespace quarnel::app::model {

std::string random_uuid() {
  static thread_local std::mt19937_64 engine{std::random_device{}()};
  std::uniform_int_distribution<std::uint64_t> d;
  const std::uint64_t a = d(engine), b = d(engine);
  // Lays out a version 4 UUID: the fixed 4 marks the version, and the mask with 0x8000 sets the
  // variant. Top bits of 0xFFFF become 0xBFFF, so that group runs from 8000 to BFFF.
  return fmt::format("{:08X}-{:04X}-4{:03X}-{:04X}-{:012X}", a >> 32, (a >> 16) & 0xffff, a & 0xfff,
                     0x8000 | ((b >> 48) & 0x3fff), b & 0xffffffffffffULL);
}

std::shared_ptr<DocumentSession> DocumentSession::create(DocumentServices& services,
                                                         const ControllerFactory& make_controller,
                                                         std::string text,
                                                         std::optional<files::Url> file_url,
                                                         ReadingHistoryAccess* history,
                                                         settings::DefaultsStore& defaults) {
  std::shared_ptr<DocumentSession> session(new DocumentSession());
  session->id_ = random_uuid();
  // Copied here because the URL is moved into the model below.
  session->file_url_ = file_url;
  session->controller_ = make_controller();
  session->model_ = DocumentModel::create(services, std::move(text), std::move(file_url),
                                          session->controller_, history, defaults);
  session->controller_->set_session(session);
  return session;
}

}  // namespace quarnel::app::model
