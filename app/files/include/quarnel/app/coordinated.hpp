#pragma once
// Coordinated access to files other processes may touch at the same moment. Linux has no
// file coordinator: the immediate coordinator runs each closure at once on the requested
// URLs, and writers rely on atomic replacement. The seam stays so that the contract (the
// closure's result, or the first error; the granted URLs) is kept in one place.

#include <expected>
#include <functional>
#include <optional>
#include <type_traits>

#include "quarnel/app/url.hpp"
#include "quarnel/util/io_error.hpp"

namespace quarnel::app::files {

struct ReadingOptions {
  unsigned bits = 0;
};
struct WritingOptions {
  unsigned bits = 0;
  static constexpr unsigned for_deleting = 1;
  static constexpr unsigned for_moving = 2;
  static constexpr unsigned for_replacing = 8;
};

// The platform side: each call blocks, runs the accessor at most once with the granted
// URLs, and answers the coordinator's own error, if any.
class FileCoordinator {
 public:
  virtual ~FileCoordinator() = default;
  using One = std::function<void(const Url&)>;
  using Two = std::function<void(const Url&, const Url&)>;
  virtual std::optional<util::IoError> read(const Url& url, ReadingOptions,
                                            const One& accessor) = 0;
  virtual std::optional<util::IoError> write(const Url& url, WritingOptions,
                                             const One& accessor) = 0;
  virtual std::optional<util::IoError> write(const Url& a, WritingOptions, const Url& b,
                                             WritingOptions, const Two& accessor) = 0;
  virtual std::optional<util::IoError> read_writing(const Url& read, ReadingOptions,
                                                    const Url& write, WritingOptions,
                                                    const Two& accessor) = 0;

  // Runs every accessor at once on the requested URLs.
  static FileCoordinator& immediate();
};

struct Coordinated {
  // The error when the coordinator neither ran the accessor nor reported why (code 256).
  static util::IoError unknown_error();

  // Each runs `f` under coordinated access and answers its result, or the coordinator's
  // error (which wins over a result), or unknown_error() when nothing ran. `f` answers a
  // std::expected<T, IoError> and is not kept after the call.
  template <class F>
  static auto read(const Url& url, ReadingOptions options, F&& f,
                   FileCoordinator& c = FileCoordinator::immediate()) {
    using R = std::invoke_result_t<F&, const Url&>;
    return run<R>([&](std::optional<R>& out) {
      return c.read(url, options, [&](const Url& granted) { out.emplace(f(granted)); });
    });
  }
  template <class F>
  static auto write(const Url& url, WritingOptions options, F&& f,
                    FileCoordinator& c = FileCoordinator::immediate()) {
    using R = std::invoke_result_t<F&, const Url&>;
    return run<R>([&](std::optional<R>& out) {
      return c.write(url, options, [&](const Url& granted) { out.emplace(f(granted)); });
    });
  }
  template <class F>
  static auto write(const Url& a, WritingOptions oa, const Url& b, WritingOptions ob, F&& f,
                    FileCoordinator& c = FileCoordinator::immediate()) {
    using R = std::invoke_result_t<F&, const Url&, const Url&>;
    return run<R>([&](std::optional<R>& out) {
      return c.write(a, oa, b, ob, [&](const Url& ga, const Url& gb) { out.emplace(f(ga, gb)); });
    });
  }
  template <class F>
  static auto read(const Url& r, ReadingOptions orr, const Url& w, WritingOptions ow, F&& f,
                   FileCoordinator& c = FileCoordinator::immediate()) {
    using R = std::invoke_result_t<F&, const Url&, const Url&>;
    return run<R>([&](std::optional<R>& out) {
      return c.read_writing(r, orr, w, ow,
                            [&](const Url& gr, const Url& gw) { out.emplace(f(gr, gw)); });
    });
  }

 private:
  template <class R, class Call>
  static R run(Call&& call) {
    std::optional<R> out;
    if (std::optional<util::IoError> error = call(out)) return R(std::unexpect, std::move(*error));
    if (!out) return R(std::unexpect, unknown_error());
    return std::move(*out);
  }
};

}  // namespace quarnel::app::files
