/*
 * Passes the command-line arguments, without the program name, to run.
 */
#include <iostream>

#include "quarnel/app/forge_command.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return quarnel::app::forge_cli::run(args, std::cin, std::cout, std::cerr);
}
