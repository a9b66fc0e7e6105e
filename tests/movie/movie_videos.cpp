// tests/movie/movie_videos.cpp — makes the test videos with Debian's ffmpeg tool.
#include "movie_videos.h"
#include "tests/fuzz_random.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const char* const pictures_25 = "nullsrc=s=64x48:r=25:d=2,format=yuv420p,geq=lum='16+4*N':cb=128:cr=128";
const char* const tone_and_chirp =
    "aevalsrc=exprs=0.25*sin(2*PI*1000*t)|0.5*sin(2*PI*(200*t+400*t*t)):s=48000:d=2";
const char* const pictures_4s = "nullsrc=s=64x48:r=25:d=4,format=yuv420p,geq=lum='16+2*N':cb=128:cr=128";
const char* const tone_4s = "aevalsrc=exprs=0.25*sin(2*PI*1000*t)|0.25*sin(2*PI*1000*t):s=48000:d=4";
const char* const pictures_30 = "nullsrc=s=64x48:r=30:d=3,format=yuv420p,geq=lum='16+2*N':cb=128:cr=128";
const char* const tone_3s = "aevalsrc=exprs=0.25*sin(2*PI*1000*t)|0.25*sin(2*PI*1000*t):s=48000:d=3";

const char* const pictures_25_3s = "nullsrc=s=64x48:r=25:d=3,format=yuv420p,geq=lum='16+2*N':cb=128:cr=128";
const char* const tone_22s = "aevalsrc=exprs=0.25*sin(2*PI*1000*t)|0.25*sin(2*PI*1000*t):s=48000:d=22";

struct recipe {
    const char* name;
    std::vector<const char*> args;   // between "ffmpeg -v error -nostdin -y" and the output path
};

const recipe recipes[] = {
    {"tone.mkv", {"-f", "lavfi", "-i", pictures_25, "-f", "lavfi", "-i", tone_and_chirp, "-c:v", "ffv1", "-c:a", "pcm_s16le"}},
    {"silent.mkv", {"-f", "lavfi", "-i", pictures_25, "-c:v", "ffv1"}},
    {"vp9.webm",
     {"-f", "lavfi", "-i", pictures_25, "-f", "lavfi", "-i",
      "aevalsrc=exprs=0.25*sin(2*PI*1000*t)|0.25*sin(2*PI*1000*t):s=48000:d=2", "-c:v", "libvpx-vp9", "-deadline",
      "realtime", "-cpu-used", "8", "-crf", "4", "-b:v", "0", "-c:a", "libopus"}},
    {"h264.mp4",
     {"-f", "lavfi", "-i", pictures_25, "-f", "lavfi", "-i",
      "aevalsrc=exprs=0.25*sin(2*PI*1000*t)|0.25*sin(2*PI*1000*t):s=44100:d=2", "-c:v", "libx264", "-preset",
      "ultrafast", "-qp", "4", "-c:a", "aac"}},
    {"ten_bit.mkv",
     {"-f", "lavfi", "-i", "nullsrc=s=64x48:r=25:d=2,format=yuv420p10le,geq=lum='64+16*N':cb=512:cr=512", "-c:v",
      "ffv1"}},
    {"fine.mkv", {"-f", "lavfi", "-i", "nullsrc=s=64x48:r=125:d=1.2,format=yuv420p,geq=lum='16+N':cb=128:cr=128",
                  "-c:v", "ffv1"}},
    {"hd.mkv", {"-f", "lavfi", "-i", "color=c=gray:s=1280x720:r=25:d=1", "-pix_fmt", "yuv420p", "-c:v", "ffv1"}},
    // Pure red encoded with the matrix a player picks for the size when the
    // file names none: BT.601 below 720 rows, BT.709 from there on.
    {"red.mkv", {"-f", "lavfi", "-i", "color=c=red:s=64x48:r=25:d=1", "-vf",
                 "scale=out_color_matrix=bt601:out_range=tv,format=yuv420p", "-c:v", "ffv1"}},
    {"red_hd.mkv", {"-f", "lavfi", "-i", "color=c=red:s=1280x720:r=25:d=1", "-vf",
                    "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p", "-c:v", "ffv1"}},
    {"pattern.mkv", {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=1", "-pix_fmt", "yuv420p", "-c:v", "ffv1"}},
    {"bars.mkv",
     {"-f", "lavfi", "-i", "smptehdbars=s=640x360:r=25:d=3", "-f", "lavfi", "-i",
      "aevalsrc=exprs=0.25*sin(2*PI*1000*t)|0.25*sin(2*PI*1000*t):s=48000:d=3", "-pix_fmt", "yuv420p", "-c:v",
      "ffv1", "-c:a", "pcm_s16le"}},
    {"cover.mp4",
     {"-f", "lavfi", "-i", pictures_25, "-f", "lavfi", "-i", tone_and_chirp, "-f", "lavfi", "-i",
      "color=c=red:s=32x32:d=0.04", "-map", "0:v", "-map", "1:a", "-map", "2:v", "-c:v:0", "libx264", "-preset",
      "ultrafast", "-qp", "4", "-c:v:1", "png", "-disposition:v:1", "attached_pic", "-c:a", "aac"}},
    {"cover.m4a",
     {"-f", "lavfi", "-i", tone_and_chirp, "-f", "lavfi", "-i", "color=c=red:s=32x32:d=0.04", "-map", "0:a", "-map",
      "1:v", "-c:v", "png", "-disposition:v:0", "attached_pic", "-c:a", "aac"}},
    {"rgb.mkv", {"-f", "lavfi", "-i", "color=c=red:s=64x48:r=25:d=1", "-pix_fmt", "bgr0", "-c:v", "ffv1"}},
    {"audio.mka", {"-f", "lavfi", "-i", tone_and_chirp, "-c:a", "pcm_s16le"}},
    // One keyframe for the whole movie; the AAC encoder's delay puts the first
    // picture at 21 ms.
    {"h264_4s.mkv",
     {"-f", "lavfi", "-i", pictures_4s, "-f", "lavfi", "-i", tone_4s, "-c:v", "libx264", "-preset", "ultrafast",
      "-qp", "4", "-g", "250", "-c:a", "aac"}},
    // The same pictures and tone in the layouts that store pictures ahead of
    // their sound, and in one that interleaves them closely.
    {"fragmented.mp4",
     {"-f", "lavfi", "-i", pictures_30, "-f", "lavfi", "-i", tone_3s, "-c:v", "libx264", "-preset", "ultrafast",
      "-c:a", "aac", "-movflags", "frag_keyframe+empty_moov"}},
    {"fragmented_1s.mp4",
     {"-f", "lavfi", "-i", pictures_30, "-f", "lavfi", "-i", tone_3s, "-c:v", "libx264", "-preset", "ultrafast",
      "-g", "30", "-c:a", "aac", "-movflags", "frag_keyframe+empty_moov"}},
    {"theora.ogv",
     {"-f", "lavfi", "-i", pictures_30, "-f", "lavfi", "-i", tone_3s, "-c:v", "libtheora", "-q:v", "5", "-c:a",
      "libvorbis"}},
    {"plain.mkv",
     {"-f", "lavfi", "-i", pictures_30, "-f", "lavfi", "-i", tone_3s, "-c:v", "libx264", "-preset", "ultrafast",
      "-c:a", "aac"}},
    // Lossless 720p of a busy pattern: big pictures, a second of them stored
    // ahead of their sound.
    {"big_frames.mp4",
     {"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=25:d=2", "-f", "lavfi", "-i",
      "aevalsrc=exprs=0.25*sin(2*PI*1000*t)|0.25*sin(2*PI*1000*t):s=48000:d=2", "-pix_fmt", "yuv420p", "-c:v",
      "libx264", "-preset", "ultrafast", "-qp", "0", "-c:a", "aac", "-movflags", "frag_keyframe+empty_moov"}},
    // Every picture a keyframe: a decoder behind the clock may go on from any.
    {"every_key.mkv",
     {"-f", "lavfi", "-i", pictures_25_3s, "-f", "lavfi", "-i", tone_3s, "-c:v", "ffv1", "-g", "1", "-c:a",
      "pcm_s16le"}},
    // One keyframe, and three pictures nothing refers to after each that is
    // referred to.
    {"bframes.mkv",
     {"-f", "lavfi", "-i", "nullsrc=s=64x48:r=25:d=4,format=yuv420p,geq=lum='16+2*N':cb=128:cr=128", "-f", "lavfi",
      "-i", tone_4s, "-c:v", "libx264", "-preset", "ultrafast", "-qp", "4", "-g", "250", "-bf", "3", "-x264-params",
      "b-pyramid=0", "-c:a", "pcm_s16le"}},
    // Long enough for one stream to be stored 20 s ahead of the other.
    {"long_tone.mkv",
     {"-f", "lavfi", "-i", "nullsrc=s=64x48:r=25:d=22,format=yuv420p,geq=lum='16+N/4':cb=128:cr=128", "-f", "lavfi",
      "-i", tone_22s, "-c:v", "ffv1", "-c:a", "pcm_s16le"}},
    // A 4K remaster as players have it: 60 fps, 80 Mbit/s of a noisy
    // picture (the bit rate a real film's grain costs), the tone as
    // fragmented.mp4's; made as fast as the encoder goes.
    {"intro_4k.mkv",
     {"-f", "lavfi", "-i", "testsrc2=s=3840x2160:r=60:d=3.5,noise=alls=40:allf=t", "-f", "lavfi", "-i",
      "aevalsrc=exprs=0.25*sin(2*PI*1000*t)|0.25*sin(2*PI*1000*t):s=48000:d=3.5", "-pix_fmt", "yuv420p", "-c:v",
      "libx264", "-preset", "ultrafast", "-b:v", "80M", "-maxrate", "80M", "-bufsize", "80M", "-g", "60", "-c:a",
      "aac"}},
    {"noise_22s.mkv",
     {"-f", "lavfi", "-i", "nullsrc=s=64x48:r=25:d=22,format=yuv420p,geq=lum='random(1)*255':cb=128:cr=128", "-f",
      "lavfi", "-i", tone_22s, "-c:v", "ffv1", "-c:a", "pcm_s16le"}},
};

std::string video_dir() { return CK_MOVIE_VIDEO_DIR; }

bool run_ffmpeg(const recipe& r, const std::string& out)
{
    std::vector<const char*> argv = {"ffmpeg", "-v", "error", "-nostdin", "-y"};
    argv.insert(argv.end(), r.args.begin(), r.args.end());
    argv.push_back(out.c_str());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, const_cast<char* const*>(argv.data()), environ) != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool read_all(const std::string& path, std::vector<char>& bytes)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);
    return true;
}

bool write_all(const std::string& path, const char* bytes, size_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

// The first share of another test video's bytes.
bool write_cut(const char* whole_name, size_t numerator, size_t denominator, const std::string& out)
{
    std::string whole = movie_video(whole_name);
    std::vector<char> bytes;
    if (whole.empty() || !read_all(whole, bytes)) return false;
    return write_all(out, bytes.data(), bytes.size() * numerator / denominator);
}

// Another test video written again with one stream stored `seconds` ahead.
bool write_staggered(const char* whole_name, const char* stream, const char* seconds, const std::string& out)
{
#ifdef CK_MOVIE_STAGGER
    std::string whole = movie_video(whole_name);
    if (whole.empty()) return false;
    const char* argv[] = {CK_MOVIE_STAGGER, whole.c_str(), out.c_str(), stream, seconds, nullptr};
    pid_t pid;
    if (posix_spawn(&pid, CK_MOVIE_STAGGER, nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
#else
    (void)whole_name, (void)stream, (void)seconds, (void)out;
    return false;
#endif
}

// Files made from other files or from nothing.
bool make_derived(const char* name, const std::string& out)
{
    if (strcmp(name, "cut.mkv") == 0) return write_cut("tone.mkv", 2, 5, out);
    if (strcmp(name, "cut_h264.mkv") == 0) return write_cut("h264_4s.mkv", 1, 2, out);
    // The muxer writes the index (moov) after the pictures and sound.
    if (strcmp(name, "no_index.mp4") == 0) return write_cut("h264.mp4", 1, 2, out);
    if (strcmp(name, "sound_ahead.mkv") == 0) return write_staggered("long_tone.mkv", "audio", "20", out);
    if (strcmp(name, "pictures_ahead.mkv") == 0) return write_staggered("noise_22s.mkv", "video", "20", out);
    if (strcmp(name, "text.mkv") == 0) {
        std::string text;
        for (int i = 0; i < 200; i++) text += "This is a line of text and not a picture at all.\n";
        return write_all(out, text.data(), text.size());
    }
    if (strcmp(name, "random.mkv") == 0) {
        fuzz_random r{0x1417A5EED};
        std::vector<char> bytes(65536);
        for (char& b : bytes) b = char(r.next32());
        return write_all(out, bytes.data(), bytes.size());
    }
    if (strcmp(name, "empty.mkv") == 0) return write_all(out, "", 0);
    return false;
}

}  // namespace

std::string movie_video(const char* name)
{
    std::string path = video_dir() + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return path;
    mkdir(video_dir().c_str(), 0755);
    // The muxer is chosen by the extension, so the private name keeps it.
    std::string mine = video_dir() + "/part" + std::to_string(getpid()) + "_" + name;
    bool made = false;
    for (const recipe& r : recipes)
        if (strcmp(r.name, name) == 0) made = run_ffmpeg(r, mine);
    if (!made) made = make_derived(name, mine);
    if (!made || rename(mine.c_str(), path.c_str()) != 0) {
        remove(mine.c_str());
        return {};
    }
    return path;
}

std::string movie_temp_dir()
{
    static std::string dir;
    if (dir.empty()) {
        char pattern[] = "/tmp/ck_movie_XXXXXX";
        if (!mkdtemp(pattern)) abort();
        dir = pattern;
        atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
    }
    return dir;
}

std::string enter_folder_with_intro()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string work = movie_temp_dir() + "/" + info->test_suite_name() + "." + info->name();
    std::string tone = movie_video("tone.mkv");
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    std::filesystem::create_directories(work, ec);
    if (tone.empty() || ec || chdir(work.c_str()) != 0) return {};
    std::filesystem::create_symlink(tone, work + "/intro.mkv", ec);
    return ec ? std::string() : work;
}
