#pragma once
// The embedded profile's bytes are public: the PDF export writes them into its files.

#include "morvane/library/visualize/cmyk_profile.hpp"
