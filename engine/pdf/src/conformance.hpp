#pragma once
// The writer's refusals in the words the export reports them with.

#include <string>

#include "context.hpp"

namespace morvane::pdf {

// "PDF/A-2b, PDF/UA-1"; empty for no validator.
std::string to_comma_list(const pdfw::Validators& v);
// "PDF/A-2b and PDF/UA-1"; empty for no validator.
std::string to_and_list(const pdfw::Validators& v);

// One violation of a selected standard as its error.
library::SourceDiagnostic convert_error(const GlobalContext& gc, const pdfw::Violation& v,
                                        const pdfw::PdfConformance& conformance);

// Any refusal of the writer as its errors: one per violation, else exactly one.
Diagnostics refusal(const pdfw::Error& e, const GlobalContext& gc);

}  // namespace morvane::pdf
