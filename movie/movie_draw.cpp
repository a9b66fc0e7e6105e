// movie/movie_draw.cpp — the intro movie on the window while it replaces the
// game's picture: letterboxed, faded out at its end, with the remaster's
// credit in a badge over its first seconds.
#include "host/audio_out.h"
#include "movie/movie_hooks.h"
#include "movie/movie_player.h"
#include "ui/presenter.h"

static movie_caption_drawer caption = {};

void movie_set_caption_drawer(const movie_caption_drawer& drawer) { caption = drawer; }

void movie_draw(gl_rect r)
{
    double c = movie_clock();
    if (c >= MOVIE_FADE_END) return;   // the window keeps its clear colour
    // Short of sound for the device, the main loop keeps the picture it has:
    // a 4K upload takes longer than the sound waiting covers on a busy machine.
    const bool short_of_sound = audio_out.device.is_open() && audio_out_queued() < audio_out.target / 2;
    const yuv_frame* f = short_of_sound ? movie_shown_frame() : nullptr;
    if (!f) f = movie_current_frame();
    if (!f) return;
    gl_draw_movie_frame(f, r, movie_picture_fade(c));
    float opacity = movie_caption_opacity(c);
    if (opacity > 0 && caption.draw)
        caption.draw(caption.user, "remastered FMV by @Berrin on YT", opacity, present_movie_rect(*f, r));
}
