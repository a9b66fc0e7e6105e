// app/movie_standin.cpp — until the intro movie player exists there is
// nothing to reset after a state load, and never a movie file to play.
#include "app/movie_hooks.h"

void movie_reset() {}

const char* movie_menu_caption() { return "Berrin's 4K remaster. Needs intro.mkv, see the README."; }
