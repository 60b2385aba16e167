#include <iostream>
#include <string_view>
#include <vector>

#include "commands.hpp"
#include "quarnel/util/allocator.hpp"

int main(int argc, char** argv) {
  quarnel::util::allocator::tune_for_documents();
  std::vector<std::string_view> args(argv + 1, argv + argc);
  std::ios::sync_with_stdio(false);
  int code = quarnel::cli::run(args, std::cout, std::cerr);
  std::cout.flush();
  return code;
}
