// ui/gl_api.cpp — fetching the entry points by name. One table of names and
// slots drives the loading, so a name and its pointer cannot drift apart.
#include "ui/gl_api.h"
#include <cstdio>
#include <cstring>

// Holds the shared table of GL function pointers and fills it through the caller's loader. The
// loader runs once for each row of entries, and the row's slot says where in glf the result goes.
// GL calls through glf have to wait until gl_functions_load has returned true; the shader pointers
// need gl_functions_have_glsl as well.
gl_functions glf;

namespace {
struct entry {
    const char* name;
    void** slot;
    bool required;  // the fixed-function drawing cannot do without it
};
}

// One argument gives both the name and the address: GetString becomes "glGetString" and
// &glf.GetString.
#define CK_GL_ENTRY(fn, req) {"gl" #fn, reinterpret_cast<void**>(&glf.fn), req}
static const entry entries[] = {
    CK_GL_ENTRY(GetString, true),
    CK_GL_ENTRY(GetError, true),
    CK_GL_ENTRY(Viewport, true),
    CK_GL_ENTRY(ClearColor, true),
    CK_GL_ENTRY(Clear, true),
    CK_GL_ENTRY(Enable, true),
    CK_GL_ENTRY(Disable, true),
    CK_GL_ENTRY(BlendFunc, true),
    CK_GL_ENTRY(MatrixMode, true),
    CK_GL_ENTRY(LoadIdentity, true),
    CK_GL_ENTRY(Color4f, true),
    CK_GL_ENTRY(Begin, true),
    CK_GL_ENTRY(End, true),
    CK_GL_ENTRY(TexCoord2f, true),
    CK_GL_ENTRY(Vertex2f, true),
    CK_GL_ENTRY(GenTextures, true),
    CK_GL_ENTRY(BindTexture, true),
    CK_GL_ENTRY(TexParameteri, true),
    CK_GL_ENTRY(TexImage2D, true),
    CK_GL_ENTRY(TexSubImage2D, true),
    CK_GL_ENTRY(PixelStorei, true),
    CK_GL_ENTRY(ReadBuffer, true),
    CK_GL_ENTRY(ReadPixels, true),
    CK_GL_ENTRY(Finish, true),
    CK_GL_ENTRY(ActiveTexture, false),
    CK_GL_ENTRY(CreateShader, false),
    CK_GL_ENTRY(ShaderSource, false),
    CK_GL_ENTRY(CompileShader, false),
    CK_GL_ENTRY(GetShaderiv, false),
    CK_GL_ENTRY(GetShaderInfoLog, false),
    CK_GL_ENTRY(CreateProgram, false),
    CK_GL_ENTRY(AttachShader, false),
    CK_GL_ENTRY(LinkProgram, false),
    CK_GL_ENTRY(GetProgramiv, false),
    CK_GL_ENTRY(UseProgram, false),
    CK_GL_ENTRY(GetUniformLocation, false),
    CK_GL_ENTRY(Uniform1i, false),
    CK_GL_ENTRY(Uniform1f, false),
    CK_GL_ENTRY(Uniform2f, false),
    CK_GL_ENTRY(Uniform4f, false),
    CK_GL_ENTRY(GenerateMipmap, false),
};
#undef CK_GL_ENTRY

bool gl_functions_load(gl_proc_loader loader, void* user, char* err, size_t err_size)
{
    glf = {};
    bool ok = true;
    for (const entry& e : entries) {
        *e.slot = loader(e.name, user);
        // Testing ok keeps the first missing name in err, since the loop goes on to the end. On
        // success err is left untouched.
        if (!*e.slot && e.required && ok) {
            snprintf(err, err_size, "OpenGL function %s is missing", e.name);
            ok = false;
        }
    }
    // A failed load leaves no pointer behind, so gl_functions_have_glsl is false afterwards too.
    if (!ok) glf = {};
    return ok;
}

bool gl_functions_have_glsl()
{
    // GenerateMipmap is optional even for shaders, so its row is told apart by slot address and
    // passed over.
    for (const entry& e : entries)
        if (!e.required && e.slot != reinterpret_cast<void**>(&glf.GenerateMipmap) && !*e.slot) return false;
    return true;
}
