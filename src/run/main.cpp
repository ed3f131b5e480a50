#include <iostream>
#include <new>

#include "run/console.h"
#include "run/driver.h"

int main(int argc, char** argv) {
  qm::Console console(std::cin, std::cout, std::cerr);
  try {
    return qm::Run_quillmark(argc, argv, console);
  } catch (const std::bad_alloc&) {
    // Exhausted memory is the one failure that ends the program from anywhere.
    std::cout.flush();
    std::cerr << "Insufficient memory" << std::endl;
    return 0;
  }
}
