// tests/movie/fake_movie_links.h — the setting and the presenter as the movie
// tests want them (the test programs link these in place of the real ones).
#pragma once

extern int fake_intro_setting;      // 0 "Remastered", 1 "Original"
extern bool fake_presenter_ready;   // the presenter's YUV program exists
