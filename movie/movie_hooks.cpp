// movie/movie_hooks.cpp — when the intro movie replaces the game's opening:
// the drive's read position against the disc's opening stream and modules.
#include "movie/movie_hooks.h"
#include "console/cd_drive.h"
#include "disc/path_utf8.h"
#include "movie/movie_ffmpeg.h"
#include "movie/movie_links.h"
#include "movie/movie_player.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

movie_hooks_state movie_hooks;

// The opening stream's first 78 sectors come before the movie's first picture.
constexpr double OPENING_LEAD_SECTORS = 78;
constexpr double SECTORS_PER_SECOND = 75;
constexpr double SYNC_DRIFT = 0.5;          // seconds the movie may stray from the drive
constexpr double PLAY_LEAD_IN = -0.4;       // play mode starts this far before the movie
constexpr float MOVIE_GAIN = 0.355f;

static const char* const movie_names[] = {"intro.mkv", "intro.webm", "intro.mp4"};
static const char* const movie_places[] = {"", "../Resources/", "../share/copperkettle/"};

static bool try_path(const char* path, char* out, size_t size)
{
    // Opened without waiting: a FIFO (or device, or folder) of that name is
    // passed over, where an ordinary open would wait for a writer for ever.
    int fd = open_input_utf8(path, nullptr, 0);
    if (fd < 0) return false;
    close(fd);
    if (strlen(path) >= size) return false;
    strcpy(out, path);
    return true;
}

bool movie_find_file_from(const char* program, char* path, size_t size)
{
    char folder[1024] = "";
    if (program && strlen(program) < sizeof folder) {
        const char* cut = strrchr(program, '/');
        const char* back = strrchr(program, '\\');
        if (back && (!cut || back > cut)) cut = back;
        if (cut) {
            memcpy(folder, program, size_t(cut - program + 1));
            folder[cut - program + 1] = 0;
        }
    }
    for (const char* name : movie_names)
        if (try_path(name, path, size)) return true;
    if (!folder[0]) return false;
    for (const char* place : movie_places) {
        for (const char* name : movie_names) {
            char candidate[MOVIE_PATH_MAX];
            if (snprintf(candidate, sizeof candidate, "%s%s%s", folder, place, name) >= int(sizeof candidate))
                continue;
            if (try_path(candidate, path, size)) return true;
        }
    }
    return false;
}

bool movie_find_file(char* path, size_t size)
{
    char program[1024];
    program_file_name(program, sizeof program);
    return movie_find_file_from(program, path, size);
}

// What was found wrong with the movie file, kept with the file's identity so
// that a file put in its place is judged afresh. Written by the main thread
// and the movie-preview thread.
struct movie_problem_note {
    bool set;
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;
    char reason[160];
};
static std::mutex problem_lock;
static movie_problem_note problem;

static bool same_file(const movie_problem_note& n, const struct stat& st)
{
    return n.device == st.st_dev && n.inode == st.st_ino && n.size == st.st_size &&
           n.modified.tv_sec == st.st_mtim.tv_sec && n.modified.tv_nsec == st.st_mtim.tv_nsec;
}

void movie_note_problem(const char* path, const char* reason)
{
    struct stat st;
    if (stat(path, &st) != 0) return;   // gone: nothing to say about it
    std::lock_guard<std::mutex> hold(problem_lock);
    problem = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, {}};
    snprintf(problem.reason, sizeof problem.reason, "%s", reason[0] ? reason : "it can't be opened");
}

bool movie_known_problem(const char* path, char* reason, size_t size)
{
    struct stat st;
    if (stat(path, &st) != 0) return false;
    std::lock_guard<std::mutex> hold(problem_lock);
    if (!problem.set || !same_file(problem, st)) return false;
    if (reason && size) snprintf(reason, size, "%s", problem.reason);
    return true;
}

bool movie_start()
{
    if (movie_is_open()) return true;
    if (movie_hooks.intro_tried) return false;
    movie_hooks.intro_tried = true;
    char path[MOVIE_PATH_MAX];
    // A file already found unplayable is left alone: the game's own opening plays.
    if (!movie_find_file(path, sizeof path) || !movie_load_ffmpeg() || !movie_presenter_ready() ||
        movie_known_problem(path, nullptr, 0))
        return false;
    if (!movie_open(path)) {
        movie_note_problem(path, movie_problem_text());
        return false;
    }
    movie_set_volume(MOVIE_GAIN);
    return true;
}

// The decoder thread gave the movie up (a seek failed even on the file opened
// again): the game's own opening goes on, and the menu says why.
static bool movie_gave_up()
{
    if (!movie_given_up()) return false;
    movie_note_problem(movie.path, movie_problem_text());
    movie_close();
    movie_hooks.intro_active = movie_hooks.intro_playing = false;
    return true;
}

static uint32_t sectors_of(const iso_entry& e) { return (uint32_t(e.size) + 2047) / 2048; }

void movie_scan_disc(bool allowed)
{
    movie_hooks_state& h = movie_hooks;
    h.intro_active = h.intro_playing = false;
    h.intro_allowed = allowed;
    if (!movie_is_open()) h.intro_tried = false;
    iso_entry opening;
    h.opening_found = iso_find_file("OPN.STM", &opening);
    h.opening_start = h.opening_found ? uint32_t(opening.lba) : 0;
    h.opening_end = h.opening_found ? h.opening_start + sectors_of(opening) : 0;
    static iso_entry root[MOVIE_MAX_MODULES];
    int listed = iso_list_root(root, MOVIE_MAX_MODULES);
    if (listed > MOVIE_MAX_MODULES) listed = MOVIE_MAX_MODULES;
    h.current_mmd = h.title_mmd = h.first_level_mmd = -1;
    h.mmd_count = 0;
    for (int i = 0; i < listed; i++) {
        size_t len = strlen(root[i].name);
        if (len < 4 || strcmp(root[i].name + len - 4, ".MMD") != 0) continue;
        if (strcmp(root[i].name, "TITLEM.MMD") == 0) h.title_mmd = h.mmd_count;
        if (strcmp(root[i].name, "R11A__.MMD") == 0) h.first_level_mmd = h.mmd_count;
        h.mmd_list[h.mmd_count++] = root[i];
    }
    // The file is opened now, while the game boots: the opening stream follows
    // within seconds, sync mode follows the drive from its first sector, and
    // a 4K file takes seconds to open on a busy machine. It stays open, with
    // its start decoded ahead.
    if (h.opening_found && movie_intro_setting() == 0) movie_start();
}

// The module whose extent holds the drive's position while it reads; -1 otherwise.
static int32_t module_lookup()
{
    if (cd_drive.state != cdd_reading) return -1;
    for (int32_t i = 0; i < movie_hooks.mmd_count; i++) {
        const iso_entry& e = movie_hooks.mmd_list[i];
        uint32_t start = uint32_t(e.lba);
        if (cd_drive.lba >= start && cd_drive.lba - start < sectors_of(e)) return i;
    }
    return -1;
}

void movie_reset()
{
    movie_hooks.intro_active = movie_hooks.intro_playing = false;
    movie_hooks.current_mmd = module_lookup();
}

bool movie_active() { return movie_hooks.intro_active; }
bool movie_playing() { return movie_hooks.intro_playing; }

void movie_end_fade(stereo_frame* buffer, int32_t count, double clock)
{
    for (int32_t i = 0; i < count; i++) {
        double time = clock - double(count - i) / 48000.0;
        double gain = time < MOVIE_FADE_START ? 1.0
                      : time < MOVIE_FADE_END ? (MOVIE_FADE_END - time) / (MOVIE_FADE_END - MOVIE_FADE_START)
                                              : 0.0;
        if (gain >= 1.0) continue;
        buffer[i].left = int16_t(std::round(buffer[i].left * gain));     // halves away from zero
        buffer[i].right = int16_t(std::round(buffer[i].right * gain));
    }
}

float movie_picture_fade(double c)
{
    return c > MOVIE_FADE_START ? float((MOVIE_FADE_END - c) / (MOVIE_FADE_END - MOVIE_FADE_START)) : 1.0f;
}

float movie_caption_opacity(double c)
{
    if (c < 0.5) return 0;
    if (c <= 2.0) return 1;
    double a = 1 - (c - 2) * 2;
    return a > 0 ? float(a) : 0;
}

bool movie_sync(double dt, stereo_frame* buffer, int32_t* count, int32_t capacity)
{
    movie_hooks_state& h = movie_hooks;
    *count = 0;
    if (movie_gave_up()) return false;
    int32_t module = module_lookup();
    if (module >= 0 && module != h.current_mmd) {
        // Only a title module that is on the disc counts: a disc without one
        // never starts play mode from its first module read.
        if (module == h.first_level_mmd && h.title_mmd >= 0 && h.current_mmd == h.title_mmd && h.intro_allowed &&
            movie_intro_setting() == 0 && movie_start()) {
            h.intro_active = h.intro_playing = true;
            movie_seek(PLAY_LEAD_IN);
        }
        h.current_mmd = module;
        if (h.intro_playing) return false;   // play mode takes over from the next frame
    }
    const bool eligible = movie_intro_setting() == 0 && h.opening_found;
    if (!eligible && !h.intro_active && movie_is_open()) {
        // Opened ahead for an intro no longer wanted: its memory goes, and
        // the file is looked for again should the setting come back.
        movie_close();
        h.intro_tried = false;
    }
    const uint32_t lba = cd_drive.lba;
    const bool reading = cd_drive.state == cdd_reading;
    // The drive stops with its position one past the last sector it read, so
    // the end counts as inside; a drive reading there reads the next file.
    const bool inside = h.opening_start <= lba && (lba < h.opening_end || (lba == h.opening_end && !reading));
    const double t = (double(lba) - double(h.opening_start) - OPENING_LEAD_SECTORS) / SECTORS_PER_SECOND;
    if (h.intro_active) {
        if (!eligible || !inside) {
            h.intro_active = false;
            return false;
        }
        if (reading && std::fabs(movie_clock() - t) > SYNC_DRIFT) movie_seek(t);
    } else {
        if (!eligible || !inside || !reading || !movie_start()) return false;
        h.intro_active = true;
        movie_seek(t);
    }
    *count = movie_read_audio(dt, buffer, capacity);
    movie_end_fade(buffer, *count, movie_clock());
    return true;
}

int32_t movie_audio(double dt, bool skip, stereo_frame* buffer, int32_t capacity)
{
    if (movie_gave_up()) return 0;
    if (movie_opening()) {
        // The movie's clock waits for the file to open: the lead-in stays whole.
        int32_t n = int32_t(std::min<double>(capacity, std::max(0.0, std::nearbyint(dt * 48000.0))));
        for (int32_t i = 0; i < n; i++) buffer[i] = {0, 0};
        return n;
    }
    int32_t n = movie_read_audio(dt, buffer, capacity);
    movie_end_fade(buffer, n, movie_clock());
    if ((skip && movie_clock() > 0) || movie_clock() >= MOVIE_PLAY_END)
        movie_hooks.intro_active = movie_hooks.intro_playing = false;   // the game resumes
    return n;
}

int movie_in_level_stream()
{
    if (movie_hooks.current_mmd < 0) return -1;
    const char* name = movie_hooks.mmd_list[movie_hooks.current_mmd].name;
    return name[0] == 'R' && name[1] >= '1' && name[1] <= '9' ? 1 : 0;
}

const char* movie_menu_caption()
{
    char path[MOVIE_PATH_MAX];
    if (!movie_find_file(path, sizeof path)) return "Berrin's 4K remaster. Needs intro.mkv, see the README.";
    if (!movie_load_ffmpeg() || !movie_presenter_ready())
        return "Berrin's 4K remaster. Can't play it here (no FFmpeg).";
    char reason[160];
    if (movie_known_problem(path, reason, sizeof reason)) {
        static char text[MOVIE_PATH_MAX + 192];   // the main thread's
        const char* name = strrchr(path, '/');
        snprintf(text, sizeof text, "%s can't be played: %s.", name ? name + 1 : path, reason);
        return text;
    }
    return "Berrin's 4K remaster (@Berrin on YT), full screen.";
}

bool movie_preview_frame(uint32_t* pixels, int32_t width, int32_t height)
{
    char path[MOVIE_PATH_MAX];
    if (!movie_find_file(path, sizeof path)) return false;
    // Whether it plays is found out here, off the main thread, so the menu
    // can say why it does not before the game ever asks for the movie.
    char why[160];
    if (!movie_check_file(path, why, sizeof why)) {
        movie_note_problem(path, why);
        return false;
    }
    return movie_thumbnail(path, 1.0, pixels, width, height);
}
