// tests/movie/movie_test_util.h — waiting for the decoder thread and reading
// what the player hands out, shared by the movie tests.
#pragma once
#include "movie/movie_player_internal.h"
#include "tests/test_time.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// The console's frame period: the main loop reads movie audio once per frame.
constexpr double FRAME_PERIOD = 896040.0 / 53693175.0;

// Waits until the decoder threads have nothing left to do for now: they sleep
// with its queue of pictures full and the ring two seconds ahead, or the input
// at its end (and no seek is pending), so what is due next is in the queue and
// the ring; or it has given the movie up.
// Pictures already due are taken meanwhile, as the main loop would, so after a
// seek the decoder gets past what it decodes on its way from the keyframe to
// the target.
inline bool movie_settle(bool take_due = true)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(test_seconds(10));
    while (std::chrono::steady_clock::now() < end) {
        if (take_due) movie_current_frame();
        {
            std::lock_guard<std::mutex> hold(*movie_lock);
            // The decoder may have refilled the queue with pictures already
            // due since they were taken: those are taken first.
            bool due = take_due && movie.queue_count > 0 &&
                       movie.frame_queue[movie.queue_read].time <= movie.clock + 0.001;
            if (movie.given_up) return true;
            if (!movie.seeking && !due && movie_decoder_idle()) return true;
        }
        usleep(500);
    }
    return false;
}

// Waits until the decoder thread has opened the file (or given it up).
inline bool movie_wait_open()
{
    return test_wait_for(10, [] { return !movie_opening(); }, 1);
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

// A FIFO that nothing writes to, where an open that waits for a writer waits
// for ever. The guard's clock starts when the FIFO is due to be looked at:
// at once, or, for a program that first has to start, at arm(). Should the
// test still be there 20 s (stretched for the build and load) later, the
// guard fails it and opens the FIFO for writing again and again until the
// test lets go, so a fault ends the test instead of hanging it.
class lone_fifo {
public:
    explicit lone_fifo(const std::string& path, bool armed = true) : path_(path)
    {
        made_ = mkfifo(path.c_str(), 0644) == 0;
        EXPECT_TRUE(made_) << "mkfifo " << path;
        if (armed) arm();
        guard_ = std::thread([this] {
            while (!done_) {
                double since = armed_at_.load();
                if (since >= 0 && seconds_now() - since > limit_) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (!done_) ADD_FAILURE() << "still waiting on the FIFO " << path_ << " after " << limit_ << " s";
            while (!done_) {
                int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~lone_fifo()
    {
        done_ = true;
        guard_.join();
        if (made_) unlink(path_.c_str());
    }
    lone_fifo(const lone_fifo&) = delete;
    lone_fifo& operator=(const lone_fifo&) = delete;

    // From now on the FIFO is being looked at: the guard's clock starts.
    void arm()
    {
        limit_ = test_seconds(20);
        armed_at_ = seconds_now();
    }

private:
    static double seconds_now()
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    std::string path_;
    bool made_ = false;
    std::atomic<bool> done_{false};
    std::atomic<double> armed_at_{-1};
    std::atomic<double> limit_{20};
    std::thread guard_;
};
