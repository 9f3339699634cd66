// zarnctl: the operator's tool; see CZarnCtl for its commands and exit statuses.
#include <iostream>
#include <string>
#include <vector>

#include "console/ZarnCtl.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  CZarnCtl ctl(std::cin, std::cout, std::cerr);
  return ctl.Run(args);
}
