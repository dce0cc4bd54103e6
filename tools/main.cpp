// tavo-table: builds, checks, dumps and queries tavo property tables.
#include "tablekit.h"

#include <iostream>

int main(int argc, char** argv) { return tavo::tools::run(argc, argv, std::cout, std::cerr); }
