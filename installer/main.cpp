// installer/main.cpp — the runtime's entry hands the command line to installer_main.
#include "installer/installer.h"

int main(int argc, char** argv) { return installer_main(argc, argv); }
