// movie/movie_links.h — what the intro movie hooks ask of the rest of the
// program: the player's setting and whether the presenter can draw movie
// pictures. Each is a function of its own file, so tests that run the hooks
// without a window link their own in its place.
#pragma once

int movie_intro_setting();      // the `intro` setting: 0 "Remastered", 1 "Original"
bool movie_presenter_ready();   // the presenter has its YUV program
