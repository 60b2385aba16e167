// The analysis of a document that did not settle within five layouts.

#include "morvane/library/introspection/convergence.hpp"

#include "morvane/timing/timing.hpp"

namespace morvane::library {

namespace {

// The help page ships with the sources; it explains what makes a layout settle.
constexpr std::string_view kHelpPage = "engine/docs/layout-convergence.md";

}  // namespace

// Each introspection that recorded a question is asked to diagnose itself against the world and
// the introspectors, and those that settled return nothing. The result is either empty or a lead
// warning followed by the kept warnings in their order.
Diagnostics analyze(const memo::Tracked<World>& world, Introspectors introspectors,
                    const utils::CowVec<std::shared_ptr<const Introspection>>& introspections) {
  const timing::TimingScope scope("analyze introspections");
  Sink local;
  for (const auto& i : introspections) {
    if (auto w = i->diagnose(world, introspectors)) local.warn(std::move(*w));
  }
  Diagnostics kept = std::move(local).warnings();
  // With nothing to report the lead is left out too, so the caller never gets a general warning
  // with no particular one behind it.
  if (kept.empty()) return kept;
  const std::size_t n = kept.size();
  auto lead = SourceDiagnostic::warning(
      Span::detached(), SharedString("document did not converge within five attempts"));
  // The count is taken before the lead joins the list: one kept warning reads "see 1 additional
  // warning", three read "see 3 additional warnings".
  lead.hint(SharedString("see " + std::to_string(n) + " additional warning" + (n == 1 ? "" : "s") +
                         " for more details"));
  lead.hint(SharedString("see " + std::string(kHelpPage) + " for help"));
  std::vector<SourceDiagnostic> out;
  out.reserve(n + 1);
  out.push_back(std::move(lead));
  for (const auto& w : kept) out.push_back(w);
  return Diagnostics(std::move(out));
}

SharedString observed_values_hint(std::string_view noun,
                                  const std::array<std::string, kHistoryLength>& texts) {
  std::string out = "the following " + std::string(noun) + " were observed:";
  for (std::size_t i = 0; i < kHistoryLength; ++i) {
    out += "\n- ";
    // Runs are numbered from 1 and the last entry is named instead: a history of three would read
    // "run 1", "run 2", "final".
    out += i + 1 < kHistoryLength ? "run " + std::to_string(i + 1) : std::string("final");
    out += ": ";
    out += texts[i];
  }
  return SharedString(out);
}

}  // namespace morvane::library
