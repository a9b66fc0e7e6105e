// app/movie_hooks.h — the intro movie's hooks into the game's opening.
#pragma once

void movie_reset();                  // back to the start; called after a save state loads
const char* movie_menu_caption();    // the menu's help text for the remastered intro
