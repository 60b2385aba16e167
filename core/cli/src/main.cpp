#include <iostream>
#include <new>
#include <string_view>
#include <vector>

#include "commands.hpp"
#include "quarnel/util/allocator.hpp"

int main(int argc, char** argv) {
  quarnel::util::allocator::tune_for_documents();
  std::vector<std::string_view> args(argv + 1, argv + argc);
  std::ios::sync_with_stdio(false);
  int code = 1;
  try {
    code = quarnel::cli::run(args, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    // A document the memory at hand cannot hold is a failure to report, not a crash.
    std::cerr << "quarnel: out of memory\n";
  }
  std::cout.flush();
  return code;
}
