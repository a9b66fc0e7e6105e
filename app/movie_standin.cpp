// app/movie_standin.cpp — until the intro movie player exists there is
// nothing to reset after a state load.
#include "app/movie_hooks.h"

void movie_reset() {}
