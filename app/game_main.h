// app/game_main.h — program entry: parses the command line and runs the program.
#pragma once

int game_main(int argc, char** argv);
