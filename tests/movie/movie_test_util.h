// tests/movie/movie_test_util.h — waiting for the decoder thread and reading
// what the player hands out, shared by the movie tests.
#pragma once
#include "app/movie_player_internal.h"
#include <gtest/gtest.h>
#include <unistd.h>

// The console's frame period: the main loop reads movie audio once per frame.
constexpr double FRAME_PERIOD = 896040.0 / 53693175.0;

// Waits until the decoder thread has nothing left to do for now: its queue of
// pictures is full or the input is at its end (and no seek is pending), so
// what is due next is in the queue and the ring. Pictures already due are
// taken meanwhile, as the main loop would, so after a seek the decoder gets
// past what it decodes on its way from the keyframe to the target.
inline bool movie_settle(bool take_due = true)
{
    for (int i = 0; i < 20000; i++) {
        if (take_due) movie_current_frame();
        {
            std::lock_guard<std::mutex> hold(*movie_lock);
            // The decoder may have refilled the queue with pictures already
            // due since they were taken: those are taken first.
            bool due = take_due && movie.queue_count > 0 &&
                       movie.frame_queue[movie.queue_read].time <= movie.clock + 0.001;
            if (!movie.seeking && !due && (movie.queue_count == MOVIE_QUEUE_SIZE || movie.at_eof)) return true;
        }
        usleep(500);
    }
    return false;
}

// The number of the newest frame of a movie at `fps` due at the clock, or -1
// before its first; frames run from 0 to last.
inline int due_frame(double clock, double fps, int last)
{
    if (clock + 0.001 < 0) return -1;
    int n = int(std::floor((clock + 0.001) * fps + 1e-9));
    return n > last ? last : n;
}

// Luma of the current picture's top-left sample (8-bit, or the 16-bit word).
inline int first_luma(const yuv_frame* f)
{
    if (f->bit_depth <= 8) return f->plane[0][0];
    return f->plane[0][0] | f->plane[0][1] << 8;
}
