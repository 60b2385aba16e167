#pragma once

#include <cstddef>
#include <vector>

#include "kelvex/lexer/macro_engine.hpp"

namespace kelvex::lexer {

// The number of tokens `expand_tokens` would give, found without building them.
std::size_t expansion_size(const std::vector<TokenSeq>& args, const TokenSeq& body);
void append_expansion(const std::vector<TokenSeq>& args, const TokenSeq& body, TokenSeq& out);

}  // namespace kelvex::lexer
