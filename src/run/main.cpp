#include <iostream>

#include "run/console.h"
#include "run/driver.h"
#include "run/output_file.h"

int main(int argc, char** argv) {
  // Ctrl-C during a run leaves no half-written output file behind.
  qm::Remove_temporaries_on_interrupt();
  qm::Console console(std::cin, std::cout, std::cerr);
  return qm::Run_quillmark(argc, argv, console);
}
