// game/game_attach.h — the game's patches (True16:9, act resume) joined to
// the console's hook points. The program calls it once before powering on.
#pragma once

void game_attach();   // installs the hooks; calling it again changes nothing
