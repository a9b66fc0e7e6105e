// app/main.cpp — the runtime's entry hands the command line to game_main.
#include "app/game_main.h"

int main(int argc, char** argv) { return game_main(argc, argv); }
