#pragma once
// What the type records of the layout types hold: documentation and scopes (each scope
// is built once, on first use).

#include "morvane/library/foundations/value.hpp"

namespace morvane::library {

const char* length_docs();
const char* angle_docs();
const char* ratio_docs();
const char* relative_docs();
const char* fraction_docs();

Scope length_scope();
Scope angle_scope();

}  // namespace morvane::library
