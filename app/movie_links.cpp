// app/movie_links.cpp — the settings block and the presenter, as the movie
// hooks see them.
#include "app/movie_links.h"
#include "app/settings.h"
#include "ui/presenter.h"

int movie_intro_setting() { return settings.intro; }
bool movie_presenter_ready() { return gl_movie_supported(); }
