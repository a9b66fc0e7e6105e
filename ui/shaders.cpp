// ui/shaders.cpp — program texts. Colours are worked in linear light where
// they are mixed (the CRT look), and the programs avoid anything newer than
// GLSL 1.20 so they build on any OpenGL 2.1 driver.
#include "ui/shaders.h"

const char* const shader_vertex_source = R"(#version 120
void main()
{
    gl_Position = gl_Vertex;
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
)";

// Smooth: each texel is flat except a band one window pixel wide at its
// border where it blends into the neighbour through the linear filter, so
// pixels keep even widths at any scale. Below one window pixel per texel the
// band would be wider than the texel; plain linear sampling is used there.
const char* const shader_sharp_source = R"(#version 120
uniform sampler2D tex;
uniform vec2 texsize;
uniform vec2 scale;
uniform int nearest;
void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    if (nearest == 1) {
        gl_FragColor = texture2D(tex, (floor(uv * texsize) + 0.5) / texsize);
        return;
    }
    vec2 sc = max(scale, vec2(1.0));
    vec2 t = uv * texsize;
    vec2 base = floor(t);
    vec2 region = 0.5 - 0.5 / sc;
    vec2 d = fract(t) - 0.5;
    vec2 f = (d - clamp(d, -region, region)) * sc + 0.5;
    gl_FragColor = texture2D(tex, (base + f) / texsize);
}
)";

// CRT: a curved tube (warp), two neighbouring scanlines each blurred along
// the line by a 7-tap Gaussian and shaped into a beam whose width grows with
// brightness, a glow from the blurred mip levels, a phosphor mask once a
// scanline spans more than two window pixels, and darkened curved edges.
const char* const shader_crt_source = R"(#version 120
uniform sampler2D tex;
uniform vec2 texsize;
uniform float lines;
uniform vec2 outsize;
uniform vec2 outorg;
uniform int masktype;
uniform float scan;
uniform float glow;
uniform float curv;
uniform vec4 crop;

vec3 lin(vec3 c)
{
    return pow(c, vec3(2.4));
}

vec2 warp(vec2 p)
{
    vec2 q = p * 2.0 - 1.0;
    vec2 w = vec2(q.x * (1.0 + q.y * q.y * 0.031 * curv), q.y * (1.0 + q.x * q.x * 0.041 * curv));
    return w * 0.5 + 0.5;
}

vec3 hline(float x, float row)
{
    float y = (row + 0.5) / lines;
    float px = texsize.y / 224.0;
    vec3 sum = vec3(0.0);
    float wsum = 0.0;
    for (int i = -3; i <= 3; i++) {
        float o = float(i) * 0.5;
        float w = exp(-o * o * 2.2);
        vec2 pos = vec2(x + o * px / texsize.x, y);
        sum += lin(texture2D(tex, crop.xy + pos * (crop.zw - crop.xy)).rgb) * w;
        wsum += w;
    }
    return sum / wsum;
}

float beam(float d, vec3 c)
{
    float l = max(c.r, max(c.g, c.b));
    float width = mix(0.28, 0.48, sqrt(l));
    return exp(-0.5 * d * d / (width * width));
}

vec3 mask(vec2 p)
{
    vec3 m = vec3(0.25);
    float i;
    if (masktype == 0) {
        i = mod(p.x, 3.0);
    } else if (masktype == 1) {
        i = mod(p.x + mod(floor(p.y), 2.0) * 1.5, 3.0);
    } else {
        float x = p.x;
        float y = p.y + floor(x / 3.0) * 2.0;
        if (mod(y, 4.0) >= 3.0) return m;
        i = mod(x, 3.0);
    }
    int k = int(i);
    if (k == 0) m.r = 1.0;
    else if (k == 1) m.g = 1.0;
    else m.b = 1.0;
    return m;
}

void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    if (curv > 0.0) {
        uv = warp(uv);
        if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) {
            gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
            return;
        }
    }
    float ly = uv.y * lines - 0.5;
    float r0 = floor(ly);
    float f = ly - r0;
    vec3 c0 = hline(uv.x, clamp(r0, 0.0, lines - 1.0));
    vec3 c1 = hline(uv.x, clamp(r0 + 1.0, 0.0, lines - 1.0));
    vec3 beamed = c0 * beam(f, c0) + c1 * beam(1.0 - f, c1);
    vec3 plain = mix(c0, c1, f);
    vec3 col = mix(plain, beamed * 1.3, scan);

    vec2 g = crop.xy + uv * (crop.zw - crop.xy);
    vec3 halo = lin(texture2D(tex, g, 3.0).rgb) * 0.5 + lin(texture2D(tex, g, 4.5).rgb) * 0.5;
    col += halo * glow * 0.35;

    float ms = outsize.y / lines;
    col *= mix(vec3(1.0), mask(gl_FragCoord.xy - outorg) * 1.9, clamp((ms - 2.0) / 2.0, 0.0, 1.0) * 0.55);

    if (curv > 0.0) {
        vec2 v = uv * (1.0 - uv);
        col *= clamp(pow(v.x * v.y * 40.0, 0.25), 0.0, 1.0);
    }
    gl_FragColor = vec4(pow(clamp(col, 0.0, 1.0), vec3(1.0 / 2.2)), 1.0);
}
)";

const char* const shader_blur_source = R"(#version 120
uniform sampler2D tex;
void main()
{
    gl_FragColor = vec4(texture2D(tex, gl_TexCoord[0].xy, 6.0).rgb * 0.45, 1.0);
}
)";

// Samples arrive normalised by their texture format (8-bit by 255, 16-bit by
// 65535); scale brings deeper samples to 0..1 of their own bit depth.
const char* const shader_yuv_source = R"(#version 120
uniform sampler2D ty;
uniform sampler2D tu;
uniform sampler2D tv;
uniform float scale;
uniform float full;
uniform float bt709;
uniform float fade;
void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    float y = texture2D(ty, uv).r * scale;
    float u = texture2D(tu, uv).r * scale - 0.5;
    float v = texture2D(tv, uv).r * scale - 0.5;
    if (full < 0.5) {
        y = (y - 16.0 / 255.0) * (255.0 / 219.0);
        u *= 255.0 / 224.0;
        v *= 255.0 / 224.0;
    }
    vec3 rgb;
    if (bt709 > 0.5)
        rgb = vec3(y + 1.5748 * v, y - 0.1873 * u - 0.4681 * v, y + 1.8556 * u);
    else
        rgb = vec3(y + 1.4020 * v, y - 0.3441 * u - 0.7141 * v, y + 1.7720 * u);
    gl_FragColor = vec4(clamp(rgb, 0.0, 1.0) * fade, 1.0);
}
)";
