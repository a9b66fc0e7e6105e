// ui/app_icon.cpp — the embedded icon PNG, decoded for the windows.
#include "ui/app_icon.h"
#include "platform/platform.h"
#include "ui/app_icon_png.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

// Decodes the embedded PNG with stb_image, repacks it into 0xAARRGGBB pixels and passes them to
// the platform layer. The caller's vector is resized to fit, and a failed decode leaves it and
// both sizes untouched.
bool app_icon_pixels(std::vector<uint32_t>& pixels, int* width, int* height)
{
    int w = 0, h = 0, channels = 0;
    // The last argument forces four channels whatever the PNG holds, which the 4 * i step below
    // relies on.
    stbi_uc* rgba = stbi_load_from_memory(app_icon_png_data[0], int(app_icon_png_size[0]), &w, &h, &channels, 4);
    if (!rgba) return false;
    pixels.resize(size_t(w) * size_t(h));
    for (size_t i = 0; i < pixels.size(); i++) {
        const stbi_uc* p = rgba + 4 * i;
        // Bytes 11 22 33 FF become 0xFF112233.
        pixels[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    stbi_image_free(rgba);
    if (width) *width = w;
    if (height) *height = h;
    return true;
}

bool app_icon_use()
{
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!app_icon_pixels(pixels, &w, &h)) return false;
    win_set_icon(pixels.data(), w, h);
    return true;
}
