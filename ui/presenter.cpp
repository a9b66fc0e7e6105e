// ui/presenter.cpp — immediate-mode OpenGL 2.1 drawing. Everything is a
// textured quad in window pixels; the GLSL programs do the looks, and without
// them the fixed-function pipeline filters nearest or linear. The game
// texture carries automatic mipmaps: the blur strips and the CRT glow read
// its blurred levels.
#include "ui/presenter.h"
#include <cstdio>
#include <cstring>
#include "ui/shaders.h"

// Turns CPU pixel buffers into textures and draws them as window-pixel quads, with this global
// holding the state that the functions share. gl_init has to succeed first, because it loads the
// glf entry points that uploads and draws call through. A frame then runs gl_begin_frame, the
// game, movie and overlay draws from back to front, an optional gl_read_back while the back buffer
// still holds the picture, and gl_swap. Uploads record the size they stored: later draws lay out
// from it, and later uploads compare against it to reuse storage.
presenter_state presenter;

static GLuint build_shader(GLenum type, const char* source)
{
    GLuint s = glf.CreateShader(type);
    glf.ShaderSource(s, 1, &source, nullptr);
    glf.CompileShader(s);
    GLint ok = 0;
    glf.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        GLsizei n = 0;
        glf.GetShaderInfoLog(s, sizeof log, &n, log);
        // GL reports the length without the terminator. A length of 0 gives an empty string, so
        // the uninitialised buffer is never printed.
        log[n > 0 && n < GLsizei(sizeof log) ? n : 0] = 0;
        fprintf(stderr, "shader: %s\n", log);
        return 0;
    }
    return s;
}

// The shared vertex program with one fragment program; 0 when either does
// not compile or the program does not link.
static GLuint gl_build_program(const char* fragment_source)
{
    GLuint vs = build_shader(GL_VERTEX_SHADER, shader_vertex_source);
    GLuint fs = build_shader(GL_FRAGMENT_SHADER, fragment_source);
    if (!vs || !fs) return 0;
    GLuint p = glf.CreateProgram();
    glf.AttachShader(p, vs);
    glf.AttachShader(p, fs);
    glf.LinkProgram(p);
    GLint ok = 0;
    glf.GetProgramiv(p, GL_LINK_STATUS, &ok);
    return ok ? p : 0;
}

static gl_uniforms find_uniforms(GLuint p)
{
    gl_uniforms u;
    // The two lists are paired by position, so a new uniform must go into both at the same index.
    // A name the program does not use gets -1, and GL silently ignores a glUniform call on
    // location -1.
    GLint* slots[] = {&u.tex, &u.texsize, &u.scale, &u.nearest, &u.lines, &u.outsize, &u.outorg, &u.masktype, &u.scan,
                      &u.glow, &u.curv, &u.crop, &u.ty, &u.tu, &u.tv, &u.full, &u.bt709, &u.fade};
    const char* names[] = {"tex", "texsize", "scale", "nearest", "lines", "outsize", "outorg", "masktype", "scan",
                           "glow", "curv", "crop", "ty", "tu", "tv", "full", "bt709", "fade"};
    for (size_t i = 0; i < sizeof slots / sizeof slots[0]; i++) *slots[i] = p ? glf.GetUniformLocation(p, names[i]) : -1;
    return u;
}

bool gl_init(const gl_context_hooks& hooks, char* err, size_t err_size)
{
    // Zeroing also clears the recorded texture sizes, so the first uploads on a new context
    // allocate storage instead of writing into textures that have none.
    presenter = {};
    presenter.hooks = hooks;
    // Starts at 1 x 1 because gl_draw_quad divides by the output size.
    presenter.out_width = presenter.out_height = 1;
    presenter.tex_width = 320;
    presenter.tex_height = 224;
    presenter.applied_vsync = -1;
    presenter.yuv_serial = -1;

    if (!hooks.get_proc || !gl_functions_load(hooks.get_proc, hooks.user, err, err_size)) {
        if (!hooks.get_proc) snprintf(err, err_size, "no OpenGL context");
        return false;
    }
    // A context that is not current answers nothing.
    if (!glf.GetString(GL_VERSION)) {
        snprintf(err, err_size, "no current OpenGL context");
        return false;
    }

    if (!hooks.fixed_function && gl_functions_have_glsl()) {
        presenter.program_sharp = gl_build_program(shader_sharp_source);
        presenter.program_crt = gl_build_program(shader_crt_source);
        presenter.program_blur = gl_build_program(shader_blur_source);
        presenter.program_yuv = gl_build_program(shader_yuv_source);
        // Only the sharp and CRT programs decide whether GLSL drawing is on. The blur and YUV
        // programs may be missing on their own, which costs just the side strips or the movie.
        presenter.shaders_ok = presenter.program_sharp && presenter.program_crt;
        presenter.u_sharp = find_uniforms(presenter.program_sharp);
        presenter.u_crt = find_uniforms(presenter.program_crt);
        presenter.u_blur = find_uniforms(presenter.program_blur);
        presenter.u_yuv = find_uniforms(presenter.program_yuv);
    }

    glf.GenTextures(1, &presenter.game_texture);
    glf.GenTextures(1, &presenter.overlay_texture);
    glf.GenTextures(3, presenter.yuv_textures);
    // Identity matrices make fixed-function drawing agree with the vertex program, which ignores
    // the matrices: both take the coordinates of gl_draw_quad as final.
    glf.MatrixMode(GL_PROJECTION);
    glf.LoadIdentity();
    glf.MatrixMode(GL_MODELVIEW);
    glf.LoadIdentity();
    glf.Disable(GL_DEPTH_TEST);
    glf.Disable(GL_CULL_FACE);
    glf.Enable(GL_TEXTURE_2D);
    return true;
}

void gl_set_output_size(int32_t width, int32_t height)
{
    presenter.out_width = width < 1 ? 1 : width;
    presenter.out_height = height < 1 ? 1 : height;
}

int32_t gl_output_width() { return presenter.out_width; }
int32_t gl_output_height() { return presenter.out_height; }

void gl_begin_frame(float r, float g, float b, int32_t vsync)
{
    if (vsync != presenter.applied_vsync) {
        if (presenter.hooks.set_swap_interval) presenter.hooks.set_swap_interval(vsync ? 1 : 0, presenter.hooks.user);
        // Recorded even when the hook is null or reports failure, so a setting that cannot be
        // applied is not retried every frame.
        presenter.applied_vsync = vsync;
    }
    glf.Viewport(0, 0, presenter.out_width, presenter.out_height);
    glf.ClearColor(r, g, b, 1.0f);
    glf.Clear(GL_COLOR_BUFFER_BIT);
}

static void set_filters(GLint min_filter, GLint mag_filter)
{
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_filter);
}

static void set_clamped()
{
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void gl_upload_frame(const uint32_t* pixels, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0) return;
    glf.BindTexture(GL_TEXTURE_2D, presenter.game_texture);
    // Must be set before the upload, because GL rebuilds the smaller levels when level 0 is
    // written.
    glf.TexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1);
    // Same size as the storage: replace the contents instead of reallocating.
    if (width == presenter.game_alloc_width && height == presenter.game_alloc_height) {
        glf.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    } else {
        glf.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        presenter.game_alloc_width = width;
        presenter.game_alloc_height = height;
    }
    // Without clamping, linear filtering at the border would blend in texels from the opposite
    // edge.
    set_clamped();
    presenter.tex_width = width;
    presenter.tex_height = height;
}

// Maps window pixels, with y pointing down, to GL's -1..1 range, with y pointing up. In a 640 x
// 480 window the point (160, 120) becomes x = 160 * 2/640 - 1 = -0.5 and y = 1 - 120 * 2/480 =
// 0.5. The viewport must cover the whole output size for this to land on the right pixels.
void gl_draw_quad(int32_t x, int32_t y, int32_t w, int32_t h, float s0, float t0, float s1, float t1)
{
    float sx = 2.0f / float(presenter.out_width), sy = 2.0f / float(presenter.out_height);
    float x0 = float(x) * sx - 1.0f, x1 = float(x + w) * sx - 1.0f;
    float y0 = 1.0f - float(y) * sy, y1 = 1.0f - float(y + h) * sy;
    glf.Begin(GL_QUADS);
    glf.TexCoord2f(s0, t0);
    glf.Vertex2f(x0, y0);
    glf.TexCoord2f(s1, t0);
    glf.Vertex2f(x1, y0);
    glf.TexCoord2f(s1, t1);
    glf.Vertex2f(x1, y1);
    glf.TexCoord2f(s0, t1);
    glf.Vertex2f(x0, y1);
    glf.End();
}

// present_frame_layout picks the rectangles and the drawing path from the look, the crop and the
// programs that were built; the code here only carries out that choice. An empty picture rectangle
// draws nothing, not even the strips.
void gl_draw_frame(const present_look& look, gl_rect r, float s0, float t0, float s1, float t1)
{
    const presenter_state& P = presenter;
    frame_layout L = present_frame_layout(look, P.tex_width, P.tex_height, r, s0, t0, s1, t1, P.shaders_ok,
                                          P.program_blur != 0);
    if (L.picture.width <= 0 || L.picture.height <= 0) return;
    glf.BindTexture(GL_TEXTURE_2D, P.game_texture);
    // Fixed-function texturing multiplies by the current colour, so white leaves the picture
    // unchanged.
    glf.Color4f(1.0f, 1.0f, 1.0f, 1.0f);

    if (L.strips) {
        // The blur program reads far down the mip chain, which needs a mipmapping minification
        // filter.
        set_filters(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
        glf.UseProgram(P.program_blur);
        glf.Uniform1i(P.u_blur.tex, 0);
        // Each strip stretches the outer 12% of the whole texture on its own side, whatever crop
        // the picture uses.
        gl_draw_quad(L.left.x, L.left.y, L.left.width, L.left.height, 0.0f, 0.0f, 0.12f, 1.0f);
        gl_draw_quad(L.right.x, L.right.y, L.right.width, L.right.height, 0.88f, 0.0f, 1.0f, 1.0f);
    }

    const gl_rect& p = L.picture;
    switch (L.path) {
    case path_crt: {
        const gl_uniforms& u = P.u_crt;
        set_filters(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
        glf.UseProgram(P.program_crt);
        glf.Uniform1i(u.tex, 0);
        glf.Uniform2f(u.texsize, float(P.tex_width), float(P.tex_height));
        // Counts scanlines on a 224-line picture, not texture rows, so an upscaled texture keeps
        // the same line spacing. A crop from t 0.25 to 0.75 shows 112 lines.
        glf.Uniform1f(u.lines, (t1 - t0) * 224.0f);
        glf.Uniform2f(u.outsize, float(p.width), float(p.height));
        // gl_FragCoord counts from the bottom of the window, so the top-down y is flipped. With an
        // output height of 720, y = 0 and a picture height of 672, the lower edge is at 48.
        glf.Uniform2f(u.outorg, float(p.x), float(P.out_height - p.y - p.height));
        glf.Uniform1i(u.masktype, look.crt_mask);
        glf.Uniform1f(u.scan, float(look.crt_scanlines) / 100.0f);
        glf.Uniform1f(u.glow, float(look.crt_glow) / 100.0f);
        // The tube shape is dropped for a cropped view.
        glf.Uniform1f(u.curv, look.crt_curvature && L.uncropped ? 1.0f : 0.0f);
        glf.Uniform4f(u.crop, s0, t0, s1, t1);
        // Passes 0..1 across the quad because the CRT program applies the crop itself, after
        // warping; passing s0..t1 here would crop twice.
        gl_draw_quad(p.x, p.y, p.width, p.height, 0.0f, 0.0f, 1.0f, 1.0f);
        break;
    }
    case path_sharp:
    case path_smooth: {
        const gl_uniforms& u = P.u_sharp;
        // Linear serves both looks: the point-sampling branch reads exactly at texel centres,
        // where linear filtering returns the texel unblended.
        set_filters(GL_LINEAR, GL_LINEAR);
        glf.UseProgram(P.program_sharp);
        glf.Uniform1i(u.tex, 0);
        glf.Uniform2f(u.texsize, float(P.tex_width), float(P.tex_height));
        // Window pixels per visible texel. A 960-pixel-wide picture of 320 texels gives 3; cropped
        // to half the width it gives 960 / 160 = 6.
        glf.Uniform2f(u.scale, float(p.width) / ((s1 - s0) * float(P.tex_width)),
                      float(p.height) / ((t1 - t0) * float(P.tex_height)));
        glf.Uniform1i(u.nearest, L.path == path_sharp ? 1 : 0);
        gl_draw_quad(p.x, p.y, p.width, p.height, s0, t0, s1, t1);
        break;
    }
    case path_fixed_nearest:
    case path_fixed_linear: {
        GLint f = L.path == path_fixed_nearest ? GL_NEAREST : GL_LINEAR;
        set_filters(f, f);
        gl_draw_quad(p.x, p.y, p.width, p.height, s0, t0, s1, t1);
        break;
    }
    }
    // Overlays bind no program of their own and would otherwise be drawn through the last one used
    // here.
    if (P.shaders_ok) glf.UseProgram(0);
}

bool gl_movie_supported()
{
    return presenter.shaders_ok && presenter.program_yuv != 0;
}

// Uploads the three planes of a new picture; storage is reallocated only when
// a plane's size or the sample depth changed. False for a frame whose rows
// are shorter than its width (it would be read beyond its planes).
static bool upload_planes(const yuv_frame& f)
{
    int32_t bytes = f.bit_depth < 9 ? 1 : 2;
    int32_t pw[3] = {f.width, f.chroma_width, f.chroma_width};
    int32_t ph[3] = {f.height, f.chroma_height, f.chroma_height};
    for (int i = 0; i < 3; i++)
        if (!f.plane[i] || pw[i] <= 0 || ph[i] <= 0 || f.stride[i] < pw[i] * bytes) return false;

    GLenum type = bytes == 1 ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT;
    GLint internal = bytes == 1 ? GL_LUMINANCE8 : GL_LUMINANCE16;
    // Rows may have any byte length. With the default alignment of 4, GL would round an odd row
    // length up and skew the picture.
    glf.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < 3; i++) {
        glf.BindTexture(GL_TEXTURE_2D, presenter.yuv_textures[i]);
        glf.TexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 0);
        // GL wants the row length in samples, not bytes: a stride of 4096 bytes with 16-bit
        // samples is 2048.
        glf.PixelStorei(GL_UNPACK_ROW_LENGTH, f.stride[i] / bytes);
        if (pw[i] == presenter.plane_width[i] && ph[i] == presenter.plane_height[i] &&
            f.bit_depth == presenter.plane_depth) {
            glf.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pw[i], ph[i], GL_LUMINANCE, type, f.plane[i]);
        } else {
            glf.TexImage2D(GL_TEXTURE_2D, 0, internal, pw[i], ph[i], 0, GL_LUMINANCE, type, f.plane[i]);
            set_filters(GL_LINEAR, GL_LINEAR);
            set_clamped();
            presenter.plane_width[i] = pw[i];
            presenter.plane_height[i] = ph[i];
        }
    }
    // Updated only after the loop, so that all three planes are compared with the old depth and
    // reallocated together when it changes.
    presenter.plane_depth = f.bit_depth;
    // Unpack settings apply to every later upload, and the game and overlay uploads expect tightly
    // packed rows.
    glf.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glf.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Reached only after a full upload, so a rejected frame is not taken for the current one.
    presenter.yuv_serial = f.serial;
    return true;
}

void gl_draw_movie_frame(const yuv_frame* f, gl_rect r, float fade)
{
    presenter_state& P = presenter;
    if (!f || !P.program_yuv) return;
    // An unchanged serial skips the upload and redraws from the textures, without reading the
    // planes again.
    if (f->serial != P.yuv_serial && !upload_planes(*f)) return;
    gl_rect m = present_movie_rect(*f, r);
    if (m.width <= 0 || m.height <= 0) return;

    const gl_uniforms& u = P.u_yuv;
    glf.UseProgram(P.program_yuv);
    for (int i = 0; i < 3; i++) {
        glf.ActiveTexture(GL_TEXTURE0 + GLenum(i));
        glf.BindTexture(GL_TEXTURE_2D, P.yuv_textures[i]);
    }
    // The other uploads and draws bind textures without choosing a unit, so unit 0 has to be
    // active again.
    glf.ActiveTexture(GL_TEXTURE0);
    glf.Uniform1i(u.ty, 0);
    glf.Uniform1i(u.tu, 1);
    glf.Uniform1i(u.tv, 2);
    // Deeper samples sit in the low bits of 16-bit words. A 10-bit peak of 1023 arrives as
    // 1023/65535, and 65535/1023, about 64.06, brings it back to 1.0.
    float scale = f->bit_depth < 9 ? 1.0f : float(65535.0 / double((1u << f->bit_depth) - 1));
    glf.Uniform1f(u.scale, scale);
    glf.Uniform1f(u.full, f->full_range ? 1.0f : 0.0f);
    glf.Uniform1f(u.bt709, f->bt709 ? 1.0f : 0.0f);
    glf.Uniform1f(u.fade, fade);
    glf.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    gl_draw_quad(m.x, m.y, m.width, m.height, 0.0f, 0.0f, 1.0f, 1.0f);
    glf.UseProgram(0);
}

void gl_draw_overlay(const uint32_t* pixels, int32_t width, int32_t height, gl_rect r, bool blend)
{
    if (width <= 0 || height <= 0) return;
    glf.BindTexture(GL_TEXTURE_2D, presenter.overlay_texture);
    glf.TexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 0);
    // Storage is respecified on each call, so successive overlays may differ in size.
    glf.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    GLint f = present_overlay_linear(width, r) ? GL_LINEAR : GL_NEAREST;
    set_filters(f, f);
    set_clamped();
    if (blend) {
        glf.Enable(GL_BLEND);
        glf.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glf.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    gl_draw_quad(r.x, r.y, r.width, r.height, 0.0f, 0.0f, 1.0f, 1.0f);
    if (blend) glf.Disable(GL_BLEND);
}

// The buffer must hold out_width * out_height pixels. Rows are swapped in place from both ends,
// and alpha is forced opaque on the way.
void gl_read_back(uint32_t* pixels)
{
    int32_t w = presenter.out_width, h = presenter.out_height;
    glf.ReadBuffer(GL_BACK);
    glf.PixelStorei(GL_PACK_ALIGNMENT, 4);
    glf.ReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    // GL counts rows from the bottom; callers want them top-down. What was on
    // the window is opaque, whatever the back buffer kept as alpha.
    size_t row = size_t(w);
    for (int32_t i = 0; i < h / 2; i++) {
        uint32_t* a = pixels + size_t(i) * row;
        uint32_t* b = pixels + size_t(h - 1 - i) * row;
        for (size_t x = 0; x < row; x++) {
            uint32_t t = a[x];
            a[x] = b[x] | 0xFF000000u;
            b[x] = t | 0xFF000000u;
        }
    }
    // An odd height leaves a middle row that the swap loop never visits: with 5 rows it pairs 0
    // with 4 and 1 with 3, so row 2 only needs its alpha set.
    if (h & 1) {
        uint32_t* m = pixels + size_t(h / 2) * row;
        for (size_t x = 0; x < row; x++) m[x] |= 0xFF000000u;
    }
}

void gl_swap()
{
    if (presenter.hooks.swap) presenter.hooks.swap(presenter.hooks.user);
}

void gl_finish()
{
    // Blocks until the GL commands issued so far have completed.
    glf.Finish();
}
