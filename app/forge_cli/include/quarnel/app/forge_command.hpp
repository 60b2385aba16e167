#pragma once
// quarnel-forge: the reader's forge accounts, one read through the forge layer, and device
// sign-in, from a terminal. Shares the account list and keyring with quarnel-studio.

#include <iosfwd>
#include <string>
#include <vector>

namespace quarnel::app::forge_cli {

// Runs one command; the exit status. Tokens are read from `in` and never written anywhere.
int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err);

}  // namespace quarnel::app::forge_cli
