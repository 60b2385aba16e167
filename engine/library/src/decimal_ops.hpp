#pragma once
// The operators reach the decimal arithmetic through its public header.

#include "morvane/library/foundations/decimal.hpp"
