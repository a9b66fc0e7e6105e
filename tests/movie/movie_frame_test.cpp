// tests/movie/movie_frame_test.cpp — hand-made decoded pictures: which layouts
// the presenter and the thumbnail accept, the colour rules, reference colours
// through the thumbnail's conversion, its sampling, and the stream choice.
#include "movie_test_util.h"
#include <vector>

namespace {

// A picture of one flat colour in a pixel format, planes owned here.
struct test_picture {
    // The frame's data pointers lead into the vectors below, so the picture must outlive any use
    // of the frame. A copied test_picture would still point at the original's planes.
    AVFrame frame{};
    std::vector<uint8_t> planes[3];

    // The defaults describe 8-bit 4:2:0. Chroma shifts are powers of two, so 1 halves a dimension
    // and 0 keeps it. Three planes are filled whatever the format, so an NV12 or RGB picture is a
    // label on three planes, and its refusal cannot come from a missing pointer.
    test_picture(AVPixelFormat format, int width, int height, int y, int u, int v, int chroma_shift_x = 1,
                 int chroma_shift_y = 1, int bytes = 1)
    {
        frame.format = format;
        frame.width = width;
        frame.height = height;
        const int values[3] = {y, u, v};
        for (int i = 0; i < 3; i++) {
            // Negating around the shift rounds up: a width of 65 gives 33, where 65 >> 1 would
            // give 32 and lose the last column's chroma.
            int w = i ? -((-width) >> chroma_shift_x) : width;
            int h = i ? -((-height) >> chroma_shift_y) : height;
            // Since a row is longer than its samples, a reader that steps by width instead of
            // linesize lands in the padding and gets wrong values.
            int stride = w * bytes + 16;   // padded, as decoders pad their rows
            planes[i].assign(size_t(stride) * h, 0);
            for (int r = 0; r < h; r++)
                for (int c = 0; c < w; c++) {
                    uint8_t* p = &planes[i][size_t(r) * stride + size_t(c) * bytes];
                    // Two-byte samples are stored low byte first, so 960 (0x3C0) becomes C0 03.
                    // With one byte per sample the higher bits are dropped.
                    p[0] = uint8_t(values[i]);
                    if (bytes == 2) p[1] = uint8_t(values[i] >> 8);
                }
            // Taken after assign, which allocates the plane; an earlier pointer would not lead to
            // it.
            frame.data[i] = planes[i].data();
            frame.linesize[i] = stride;
        }
    }
};

class movie_frames : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so these tests do not go on
    // without the library.
    void SetUp() override { ASSERT_TRUE(movie_load_ffmpeg()) << movie_error_text(); }
};

TEST_F(movie_frames, layouts_the_presenter_can_draw)
{
    struct layout_case {
        const char* name;
        AVPixelFormat format;
        int shift_x, shift_y, bytes;
        bool drawn, thumbnail;
        // Compared just for layouts that are drawn; the 0 in the refused rows is a filler.
        int depth;
    };
    const layout_case cases[] = {
        {"8-bit 4:2:0", AV_PIX_FMT_YUV420P, 1, 1, 1, true, true, 8},
        {"full-range 4:2:0", AV_PIX_FMT_YUVJ420P, 1, 1, 1, true, true, 8},
        {"4:4:4", AV_PIX_FMT_YUV444P, 0, 0, 1, true, true, 8},
        {"4:2:2", AV_PIX_FMT_YUV422P, 1, 0, 1, true, true, 8},
        {"with alpha", AV_PIX_FMT_YUVA420P, 1, 1, 1, true, true, 8},
        {"10-bit little-endian", AV_PIX_FMT_YUV420P10LE, 1, 1, 2, true, true, 10},
        {"12-bit little-endian", AV_PIX_FMT_YUV444P12LE, 0, 0, 2, true, true, 12},
        {"10-bit big-endian", AV_PIX_FMT_YUV420P10BE, 1, 1, 2, false, false, 0},
        {"two planes (chroma interleaved)", AV_PIX_FMT_NV12, 1, 1, 1, false, false, 0},
        {"10-bit in two planes", AV_PIX_FMT_P010LE, 1, 1, 2, false, false, 0},
        {"planar RGB", AV_PIX_FMT_GBRP, 0, 0, 1, false, false, 0},
        {"packed RGB", AV_PIX_FMT_RGB24, 0, 0, 1, false, false, 0},
        {"packed YUV", AV_PIX_FMT_YUYV422, 1, 0, 1, false, false, 0},
        {"grey", AV_PIX_FMT_GRAY8, 0, 0, 1, false, false, 0},
        {"hardware", AV_PIX_FMT_VAAPI, 1, 1, 1, false, false, 0},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sizes are odd so that the chroma rounding shows: 4:2:0 gives 33 x 25, 4:2:2 gives
        // 33 x 49 and 4:4:4 keeps 65 x 49.
        test_picture p(c.format, 65, 49, 100, 128, 128, c.shift_x, c.shift_y, c.bytes);
        yuv_frame f{};
        ASSERT_EQ(movie_describe_frame(&p.frame, &f), c.drawn);
        std::vector<uint32_t> rgb(4 * 3);
        // Asked before the skip below, so a layout the presenter refuses is also tried as a
        // thumbnail.
        EXPECT_EQ(movie_frame_to_rgb(&p.frame, rgb.data(), 4, 3), c.thumbnail);
        if (!c.drawn) continue;
        EXPECT_EQ(f.width, 65);
        EXPECT_EQ(f.height, 49);
        EXPECT_EQ(f.chroma_width, c.shift_x ? 33 : 65) << "rounded up";
        EXPECT_EQ(f.chroma_height, c.shift_y ? 25 : 49);
        EXPECT_EQ(f.bit_depth, c.depth);
        for (int i = 0; i < 3; i++) {
            // Equal pointers mean that the description is usable only as long as the decoded
            // frame's planes are.
            EXPECT_EQ(f.plane[i], p.frame.data[i]) << "the picture is referenced, never copied";
            EXPECT_EQ(f.stride[i], p.frame.linesize[i]);
        }
    }
}

// A marked colour space decides the matrix whatever the size, and the size counts only when the
// space is unspecified. The pair 1280 x 720 and 1280 x 719 pins the limit to one row.
TEST_F(movie_frames, matrix_and_range_follow_the_picture)
{
    struct colour_case {
        const char* name;
        AVPixelFormat format;
        int width, height;
        AVColorSpace space;
        AVColorRange range;
        // Range has two expectations because the presenter takes a YUVJ format as full range by
        // itself, while the thumbnail needs the range flag.
        bool bt709, full_drawn, full_thumbnail;
    };
    const colour_case cases[] = {
        {"1920 x 1080 unspecified: BT.709", AV_PIX_FMT_YUV420P, 1920, 1080, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, true, false, false},
        {"1280 x 720 unspecified: BT.709", AV_PIX_FMT_YUV420P, 1280, 720, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_MPEG, true, false, false},
        {"720 x 480 unspecified: BT.601", AV_PIX_FMT_YUV420P, 720, 480, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, false, false, false},
        {"1280 x 719 unspecified: BT.601", AV_PIX_FMT_YUV420P, 1280, 719, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, false, false, false},
        {"small but marked BT.709", AV_PIX_FMT_YUV420P, 64, 48, AVCOL_SPC_BT709, AVCOL_RANGE_UNSPECIFIED, true, false, false},
        {"HD but marked BT.601", AV_PIX_FMT_YUV420P, 1920, 1080, AVCOL_SPC_BT470BG, AVCOL_RANGE_UNSPECIFIED, false, false, false},
        {"full range by its flag", AV_PIX_FMT_YUV420P, 64, 48, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_JPEG, false, true, true},
        {"YUVJ: full for the presenter, not for the thumbnail", AV_PIX_FMT_YUVJ420P, 64, 48, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, false, true, false},
        {"YUVJ marked full", AV_PIX_FMT_YUVJ420P, 64, 48, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_JPEG, false, true, true},
    };
    for (const colour_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Y 235 is white in limited range and 235 of 255 in full range.
        test_picture p(c.format, c.width, c.height, 235, 128, 128);
        // The space has to be set even for the unspecified cases: a zeroed frame holds 0, which
        // FFmpeg defines as RGB. A zeroed range does mean unspecified.
        p.frame.colorspace = c.space;
        p.frame.color_range = c.range;
        yuv_frame f{};
        ASSERT_TRUE(movie_describe_frame(&p.frame, &f));
        EXPECT_EQ(f.bt709, c.bt709);
        EXPECT_EQ(f.full_range, c.full_drawn);
        // The picture is one flat colour, so a single output pixel is enough whatever the source
        // size.
        uint32_t pixel = 0;
        ASSERT_TRUE(movie_frame_to_rgb(&p.frame, &pixel, 1, 1));
        // Chroma 128 sits half a step off the centre in the conversion's
        // scale, so grey may come out one level off in a channel.
        int want = c.full_thumbnail ? 235 : 255;
        // In limited range (235 - 16) x 255 / 219 = 255, while full range leaves 235 as it is. The
        // shifts visit red, green and blue in turn.
        for (int shift : {16, 8, 0}) EXPECT_NEAR(int(pixel >> shift & 0xFF), want, 1) << shift;
    }
}

TEST_F(movie_frames, thumbnails_convert_reference_colours)
{
    // Published Y'CbCr values of saturated colours in each matrix and range.
    struct reference_case {
        const char* name;
        AVColorSpace space;
        AVColorRange range;
        int y, u, v;
        int bytes;   // 2: the values are 10-bit, in 16-bit words
        uint32_t rgb;
    };
    // The 10-bit rows are the 8-bit values times 4: red 81, 90, 240 becomes 324, 360, 960. They
    // must give the same colours, which fails if the depth is not scaled away.
    const reference_case cases[] = {
        {"BT.601 limited red", AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG, 81, 90, 240, 1, 0xFF0000},
        {"BT.601 limited green", AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG, 145, 54, 34, 1, 0x00FF00},
        {"BT.601 limited blue", AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG, 41, 240, 110, 1, 0x0000FF},
        {"BT.601 limited black", AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG, 16, 128, 128, 1, 0x000000},
        {"BT.709 limited red", AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, 63, 102, 240, 1, 0xFF0000},
        {"BT.709 limited green", AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, 173, 42, 26, 1, 0x00FF00},
        {"BT.709 limited blue", AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, 32, 240, 118, 1, 0x0000FF},
        {"BT.601 full red", AVCOL_SPC_BT470BG, AVCOL_RANGE_JPEG, 76, 85, 255, 1, 0xFF0000},
        {"BT.709 full red", AVCOL_SPC_BT709, AVCOL_RANGE_JPEG, 54, 99, 255, 1, 0xFF0000},
        {"BT.601 full white", AVCOL_SPC_BT470BG, AVCOL_RANGE_JPEG, 255, 128, 128, 1, 0xFFFFFF},
        {"10-bit BT.601 limited red", AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG, 324, 360, 960, 2, 0xFF0000},
        {"10-bit BT.709 limited blue", AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, 128, 960, 472, 2, 0x0000FF},
    };
    for (const reference_case& c : cases) {
        SCOPED_TRACE(c.name);
        test_picture p(c.bytes == 2 ? AV_PIX_FMT_YUV420P10LE : AV_PIX_FMT_YUV420P, 8, 8, c.y, c.u, c.v, 1, 1, c.bytes);
        p.frame.colorspace = c.space;
        p.frame.color_range = c.range;
        uint32_t pixels[4];
        ASSERT_TRUE(movie_frame_to_rgb(&p.frame, pixels, 2, 2));
        for (uint32_t px : pixels) {
            // Thumbnails are opaque: the top byte is set by the conversion, as these pictures
            // carry no alpha.
            EXPECT_EQ(px >> 24, 0xFFu);
            // The 8-bit inputs are rounded, so saturated colours miss their ends slightly. BT.601
            // limited red gives about 1.164 x 65 + 1.596 x 112 = 254.4 in its red channel, and its
            // blue falls just below 0 and has to be clamped.
            for (int shift : {16, 8, 0}) EXPECT_NEAR(int(px >> shift & 0xFF), int(c.rgb >> shift & 0xFF), 3) << shift;
        }
    }
}

TEST_F(movie_frames, thumbnails_sample_the_centre_of_each_output_pixel)
{
    // 8 x 4 luma with a distinct value per sample; chroma per 2 x 2 block.
    test_picture p(AV_PIX_FMT_YUV420P, 8, 4, 0, 128, 128);
    p.frame.color_range = AVCOL_RANGE_JPEG;   // grey = Y, so the value read shows
    // Each sample encodes its own place: the tens are the row and the units the column, as there
    // are fewer than 10 columns. A wrong result thus tells which sample was read.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 8; c++) p.planes[0][size_t(r) * p.frame.linesize[0] + c] = uint8_t(10 * r + c);
    uint32_t pixels[3 * 2];
    ASSERT_TRUE(movie_frame_to_rgb(&p.frame, pixels, 3, 2));
    // Columns trunc((k + 0.5) x 8 / 3) = 1, 4, 6; rows trunc(4 x (j + 0.5) / 2) = 1, 3.
    const int want[2][3] = {{11, 14, 16}, {31, 34, 36}};
    for (int j = 0; j < 2; j++)
        for (int k = 0; k < 3; k++) {
            // The expected pixel comes from the same conversion, run on a flat picture of the
            // wanted luma. Rounding in the conversion then cancels out, and only a wrong sample
            // position can make the two differ. The last pixel, for example, must match luma 36,
            // from row 3 and column 6.
            test_picture flat(AV_PIX_FMT_YUV420P, 2, 2, want[j][k], 128, 128);
            flat.frame.color_range = AVCOL_RANGE_JPEG;
            uint32_t same;
            ASSERT_TRUE(movie_frame_to_rgb(&flat.frame, &same, 1, 1));
            EXPECT_EQ(pixels[j * 3 + k], same) << j << "," << k << " should be luma " << want[j][k];
        }
}

TEST_F(movie_frames, a_picture_without_a_plane_or_size_is_refused)
{
    test_picture p(AV_PIX_FMT_YUV420P, 16, 16, 100, 128, 128);
    // The format and size remain valid, so the missing third plane is the one reason for both
    // refusals.
    p.frame.data[2] = nullptr;
    yuv_frame f{};
    uint32_t px[4];
    EXPECT_FALSE(movie_describe_frame(&p.frame, &f));
    EXPECT_FALSE(movie_frame_to_rgb(&p.frame, px, 2, 2));
    // A second picture with its planes intact separates the size checks from the plane check. The
    // zero output width is tried while the frame is still good, and the frame's own width is
    // zeroed only afterwards.
    test_picture empty(AV_PIX_FMT_YUV420P, 16, 16, 100, 128, 128);
    EXPECT_FALSE(movie_frame_to_rgb(&empty.frame, px, 0, 2));
    empty.frame.width = 0;
    EXPECT_FALSE(movie_describe_frame(&empty.frame, &f));
}

// Plain TEST, without the fixture that loads the library: the streams are built by hand, and the
// choice is made from their type and disposition.
TEST(movie_streams, the_video_is_the_first_video_stream_that_is_not_a_cover_picture)
{
    struct stream_desc {
        AVMediaType type;
        bool cover;
    };
    struct stream_case {
        const char* name;
        std::vector<stream_desc> streams;
        // The index counts streams of every type, so cover, audio, video gives 2. No usable video
        // gives -1.
        int want;
    };
    const stream_case cases[] = {
        {"video alone", {{AVMEDIA_TYPE_VIDEO, false}}, 0},
        {"cover first, then the video", {{AVMEDIA_TYPE_VIDEO, true}, {AVMEDIA_TYPE_AUDIO, false}, {AVMEDIA_TYPE_VIDEO, false}}, 2},
        {"audio and a cover only", {{AVMEDIA_TYPE_AUDIO, false}, {AVMEDIA_TYPE_VIDEO, true}}, -1},
        {"two videos: the first", {{AVMEDIA_TYPE_VIDEO, false}, {AVMEDIA_TYPE_VIDEO, false}}, 0},
        {"nothing", {}, -1},
    };
    for (const stream_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sized up front because the streams keep pointers to the parameters, and the list below
        // keeps pointers to the streams. Growing either vector in the loop could move its elements
        // and leave those pointers dangling.
        std::vector<AVCodecParameters> params(c.streams.size());
        std::vector<AVStream> streams(c.streams.size());
        std::vector<AVStream*> pointers;
        for (size_t i = 0; i < c.streams.size(); i++) {
            params[i] = {};
            params[i].codec_type = c.streams[i].type;
            streams[i] = {};
            streams[i].codecpar = &params[i];
            // This disposition is how a container marks a cover picture, which otherwise has the
            // video type and would be taken for the movie.
            streams[i].disposition = c.streams[i].cover ? AV_DISPOSITION_ATTACHED_PIC : 0;
            pointers.push_back(&streams[i]);
        }
        AVFormatContext format{};
        // For the case without streams the count is 0, so the pointer list, which may then be
        // null, must not be read.
        format.nb_streams = unsigned(pointers.size());
        format.streams = pointers.data();
        EXPECT_EQ(movie_find_video_stream(&format), c.want);
    }
}

}  // namespace
