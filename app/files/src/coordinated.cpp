/*
 * Supplies a coordinator that coordinates nothing: each call runs its accessor at once on the
 * caller's thread, with the URLs it was given. Also builds the error used when no better reason is
 * known.
 */
#include "quarnel/app/coordinated.hpp"

namespace quarnel::app::files {
namespace {

class Immediate final : public FileCoordinator {
 public:
  // An empty result says only that access was given. Whether the accessor's own work succeeded is
  // for the accessor to carry out.
  std::optional<util::IoError> read(const Url& url, ReadingOptions, const One& accessor) override {
    accessor(url);
    return std::nullopt;
  }
  std::optional<util::IoError> write(const Url& url, WritingOptions, const One& accessor) override {
    accessor(url);
    return std::nullopt;
  }
  std::optional<util::IoError> write(const Url& a, WritingOptions, const Url& b, WritingOptions,
                                     const Two& accessor) override {
    accessor(a, b);
    return std::nullopt;
  }
  std::optional<util::IoError> read_writing(const Url& r, ReadingOptions, const Url& w,
                                            WritingOptions, const Two& accessor) override {
    accessor(r, w);
    return std::nullopt;
  }
};

}  // namespace

FileCoordinator& FileCoordinator::immediate() {
  static Immediate c;
  return c;
}

util::IoError Coordinated::unknown_error() {
  return util::IoError{util::IoErrorKind::Other, 256,
                       "The file couldn't be opened because of an unknown error."};
}

}  // namespace quarnel::app::files
