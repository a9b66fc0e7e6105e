// movie/movie_links.cpp — the settings block and the presenter, as the movie
// hooks see them.
#include "movie/movie_links.h"
#include "host/settings.h"
#include "ui/presenter.h"

int movie_intro_setting() { return settings.intro; }
bool movie_presenter_ready() { return gl_movie_supported(); }
