// ui/gl_api.h — the OpenGL 2.1 (compatibility) entry points and constants the
// presenter uses. Every function is fetched by name from the context the
// platform layer made current, so the program links no GL library and a
// missing function is a null pointer rather than a load failure.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define CK_GLAPI __stdcall
#else
#define CK_GLAPI
#endif

typedef unsigned int GLenum;
typedef unsigned int GLuint;
typedef int GLint;
typedef int GLsizei;
typedef float GLfloat;
typedef unsigned int GLbitfield;
typedef unsigned char GLubyte;
typedef char GLchar;

enum : GLenum {
    GL_NO_ERROR = 0,
    GL_QUADS = 0x0007,
    GL_SRC_ALPHA = 0x0302,
    GL_ONE_MINUS_SRC_ALPHA = 0x0303,
    GL_BACK = 0x0405,
    GL_CULL_FACE = 0x0B44,
    GL_DEPTH_TEST = 0x0B71,
    GL_BLEND = 0x0BE2,
    GL_SCISSOR_TEST = 0x0C11,
    GL_UNPACK_ROW_LENGTH = 0x0CF2,
    GL_UNPACK_ALIGNMENT = 0x0CF5,
    GL_PACK_ALIGNMENT = 0x0D05,
    GL_TEXTURE_2D = 0x0DE1,
    GL_UNSIGNED_BYTE = 0x1401,
    GL_UNSIGNED_SHORT = 0x1403,
    GL_MODELVIEW = 0x1700,
    GL_PROJECTION = 0x1701,
    GL_LUMINANCE = 0x1909,
    GL_VERSION = 0x1F02,
    GL_RENDERER = 0x1F01,
    GL_NEAREST = 0x2600,
    GL_LINEAR = 0x2601,
    GL_LINEAR_MIPMAP_LINEAR = 0x2703,
    GL_TEXTURE_MAG_FILTER = 0x2800,
    GL_TEXTURE_MIN_FILTER = 0x2801,
    GL_TEXTURE_WRAP_S = 0x2802,
    GL_TEXTURE_WRAP_T = 0x2803,
    GL_LUMINANCE8 = 0x8040,
    GL_LUMINANCE16 = 0x8042,
    GL_RGBA8 = 0x8058,
    GL_BGRA = 0x80E1,
    GL_CLAMP_TO_EDGE = 0x812F,
    GL_GENERATE_MIPMAP = 0x8191,
    GL_TEXTURE0 = 0x84C0,
    GL_FRAGMENT_SHADER = 0x8B30,
    GL_VERTEX_SHADER = 0x8B31,
    GL_COMPILE_STATUS = 0x8B81,
    GL_LINK_STATUS = 0x8B82,
};
enum : GLbitfield { GL_COLOR_BUFFER_BIT = 0x4000 };

struct gl_functions {
    // OpenGL 1.x
    const GLubyte*(CK_GLAPI* GetString)(GLenum name);
    GLenum(CK_GLAPI* GetError)();
    void(CK_GLAPI* Viewport)(GLint x, GLint y, GLsizei w, GLsizei h);
    void(CK_GLAPI* ClearColor)(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
    void(CK_GLAPI* Clear)(GLbitfield mask);
    void(CK_GLAPI* Enable)(GLenum cap);
    void(CK_GLAPI* Disable)(GLenum cap);
    void(CK_GLAPI* BlendFunc)(GLenum src, GLenum dst);
    void(CK_GLAPI* MatrixMode)(GLenum mode);
    void(CK_GLAPI* LoadIdentity)();
    void(CK_GLAPI* Color4f)(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
    void(CK_GLAPI* Begin)(GLenum mode);
    void(CK_GLAPI* End)();
    void(CK_GLAPI* TexCoord2f)(GLfloat s, GLfloat t);
    void(CK_GLAPI* Vertex2f)(GLfloat x, GLfloat y);
    void(CK_GLAPI* GenTextures)(GLsizei n, GLuint* textures);
    void(CK_GLAPI* BindTexture)(GLenum target, GLuint texture);
    void(CK_GLAPI* TexParameteri)(GLenum target, GLenum name, GLint value);
    void(CK_GLAPI* TexImage2D)(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border,
                               GLenum format, GLenum type, const void* pixels);
    void(CK_GLAPI* TexSubImage2D)(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                                  GLenum type, const void* pixels);
    void(CK_GLAPI* PixelStorei)(GLenum name, GLint value);
    void(CK_GLAPI* ReadBuffer)(GLenum mode);
    void(CK_GLAPI* ReadPixels)(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels);
    void(CK_GLAPI* Finish)();
    // OpenGL 1.3 to 2.0: may be missing on an old driver (no shaders then)
    void(CK_GLAPI* ActiveTexture)(GLenum unit);
    GLuint(CK_GLAPI* CreateShader)(GLenum type);
    void(CK_GLAPI* ShaderSource)(GLuint shader, GLsizei count, const GLchar* const* text, const GLint* length);
    void(CK_GLAPI* CompileShader)(GLuint shader);
    void(CK_GLAPI* GetShaderiv)(GLuint shader, GLenum name, GLint* value);
    void(CK_GLAPI* GetShaderInfoLog)(GLuint shader, GLsizei size, GLsizei* length, GLchar* log);
    GLuint(CK_GLAPI* CreateProgram)();
    void(CK_GLAPI* AttachShader)(GLuint program, GLuint shader);
    void(CK_GLAPI* LinkProgram)(GLuint program);
    void(CK_GLAPI* GetProgramiv)(GLuint program, GLenum name, GLint* value);
    void(CK_GLAPI* UseProgram)(GLuint program);
    GLint(CK_GLAPI* GetUniformLocation)(GLuint program, const GLchar* name);
    void(CK_GLAPI* Uniform1i)(GLint location, GLint v);
    void(CK_GLAPI* Uniform1f)(GLint location, GLfloat v);
    void(CK_GLAPI* Uniform2f)(GLint location, GLfloat a, GLfloat b);
    void(CK_GLAPI* Uniform4f)(GLint location, GLfloat a, GLfloat b, GLfloat c, GLfloat d);
    void(CK_GLAPI* GenerateMipmap)(GLenum target);
};
extern gl_functions glf;

// Looks an entry point up by name in the current context; null when missing.
typedef void* (*gl_proc_loader)(const char* name, void* user);

// Fills glf through the loader. False, with the first missing name in err,
// when a function the fixed-function drawing needs is missing; the shader
// functions may stay null.
bool gl_functions_load(gl_proc_loader loader, void* user, char* err, size_t err_size);

// True when every entry point the GLSL programs need was found.
bool gl_functions_have_glsl();
