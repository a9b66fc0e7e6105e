// screens/menu_present.cpp — the menu on screen: the frame buffer over the whole
// window, then the live previews the presenter draws into the preview box and
// the magnifier with the current picture settings.
#include <cstdlib>

#include "host/settings.h"
#include "screens/menu.h"
#include "screens/menu_draw.h"
#include "screens/settings_look.h"
#include "ui/presenter.h"
#include "ui/upscale.h"

namespace {

constexpr int32_t SCENE_LINES = 224;
constexpr int32_t SCALE4X_MAX_WIDTH = 4 * 448, SCALE4X_LINES = 4 * SCENE_LINES;

uint32_t* scale4x_buffer = nullptr;   // kept once made

// Where the magnifier looks in each scene, as fractions of the 320-column picture.
const float zoom_x[2] = {0.42f, 0.3f}, zoom_y[2] = {0.28f, 0.62f};

void intro_preview(gl_rect area)
{
    if (settings.intro == 0 && menu.images[1] && menu.image_width[1] > 0) {
        // The movie picture keeps its shape across the box's width.
        int32_t h = int32_t(int64_t(menu.image_height[1]) * area.width / menu.image_width[1]);
        gl_rect r = {area.x, area.y + (area.height - h) / 2, area.width, h};
        gl_draw_overlay(menu.images[1], menu.image_width[1], menu.image_height[1], r, false);
    } else if (menu.images[0] && menu.image_width[0] > 0) {
        gl_upload_frame(menu.images[0], menu.image_width[0], SCENE_LINES);
        gl_draw_frame(settings_look(settings), area, 0, 0, 1, 1);
    }
}

void scene_preview(int32_t preview)
{
    int32_t k = menu_scene_for(preview);
    const uint32_t* picture = menu.scenes[k];
    int32_t width = menu.scene_width[k], x = 0;
    if (settings.screen == 2 && menu.wide_scenes[k] && menu.wide_width[k] > 0) {
        picture = menu.wide_scenes[k];
        width = menu.wide_width[k];
        x = menu.wide_x[k];
    }
    if (width <= 0) return;
    if (settings.filter == 2 && width <= 448) {
        if (!scale4x_buffer)
            scale4x_buffer = static_cast<uint32_t*>(malloc(size_t(SCALE4X_MAX_WIDTH) * SCALE4X_LINES * sizeof(uint32_t)));
        if (!scale4x_buffer) return;
        pixel_upscale(picture, width, SCENE_LINES, scale4x_buffer, 4);
        gl_upload_frame(scale4x_buffer, 4 * width, SCALE4X_LINES);
    } else {
        gl_upload_frame(picture, width, SCENE_LINES);
    }
    gl_draw_frame(settings_look(settings), menu_draw.picture, 0, 0, 1, 1);

    if (!menu_draw.magnifier_shown) return;
    // The frame over the picture, then the zoom inside it.
    const overlay_bitmap& lens = menu_draw.lens;
    if (menu_draw.lens_rect.width > 0) gl_draw_overlay(lens.pixels, lens.width, lens.height, menu_draw.lens_rect, true);
    const gl_rect& m = menu_draw.magnifier;
    float w = float(menu.scene_width[k]), u_width = float(width);
    float u = (w * zoom_x[k] + float(x)) / u_width, du = (w / 12) / u_width;
    float dv = (float(m.height) / float(m.width)) * (1.0f / 12) * (4.0f / 3);
    gl_draw_frame(settings_look(settings), m, u - du, zoom_y[k] - dv, u + du, zoom_y[k] + dv);
}

}  // namespace

void menu_present(bool booted)
{
    if (!menu_draw.frame) return;
    const int32_t w = menu_draw.w, h = menu_draw.h;
    gl_begin_frame(1, 1, 1, settings.vsync);
    gl_draw_overlay(menu_draw.frame, w, h, {0, 0, w, h}, false);
    if (menu.page != PAGE_LIST) return;
    int32_t preview = menu.items[menu.selected].preview;
    if (preview == PREVIEW_INTRO) intro_preview(menu_draw.picture);
    else if (menu.scenes[0] && menu.scenes[1]) scene_preview(preview);
}

int32_t menu_frame(bool booted)
{
    int32_t result = menu_input(booted, gl_output_width(), gl_output_height());
    menu_compose(booted);
    menu_present(booted);
    return result;
}
