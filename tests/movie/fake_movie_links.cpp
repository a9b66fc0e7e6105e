// tests/movie/fake_movie_links.cpp — stands in for the settings block and the
// presenter, which the movie hooks ask.
#include "movie/movie_links.h"
#include "fake_movie_links.h"

int fake_intro_setting = 0;
bool fake_presenter_ready = true;

int movie_intro_setting() { return fake_intro_setting; }
bool movie_presenter_ready() { return fake_presenter_ready; }
