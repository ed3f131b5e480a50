#include <iostream>

#include "run/console.h"
#include "run/driver.h"

int main(int argc, char** argv) {
  qm::Console console(std::cin, std::cout, std::cerr);
  return qm::Run_quillmark(argc, argv, console);
}
