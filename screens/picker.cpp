// screens/picker.cpp — the disc picker's window page, its checks of a chosen image,
// and the stored disc of the working folder.
#include "screens/picker.h"
#include "disc/disc.h"
#include "disc/path_utf8.h"
#include "disc/sha1.h"
#include "platform/platform.h"
#include "ui/gfx_kit.h"

#include <climits>
#include <cstring>
#include <unistd.h>

picker_state picker;

namespace {

struct page_text {
    const char* heading;
    const char* body;
};

const page_text texts[] = {
    {"Pick your Vasko CD disc image.", ""},   // the body lists the kinds: kinds()
    {"That's not Vasko CD.", "Try another file."},
    {"That's not a known Vasko CD release.", "It might still work, but it's untested."},
    {"Couldn't copy the disc.", "Check the disk space and try again."},
    {"No file picker found.", ""},
    {"Copying the disc...", ""},
    {"The copied disc doesn't open any more.", ""},
    {"A track of this disc can't be read.", ""},
};

// The copy-failed page's body by picker_failure.
const char* const failure_bodies[] = {
    "Check the disk space and try again.",
    "Two of its files have the same name.",
    "The copy doesn't open as a disc image.",
};

// The texts that list the image kinds, made from the disc layer's one list so
// that the chooser offers, and the page names, what opens.
struct kind_texts {
    char filter_name[128];
    char patterns[96];
    char pick_body[160];
    char drop_body[160];
};

const kind_texts& kinds()
{
    static kind_texts k;
    if (!k.patterns[0]) {
        char list[96];
        disc_image_kinds_text(list, sizeof list, "*.", ", ", ", ");
        snprintf(k.filter_name, sizeof k.filter_name, "Disc image (%s)", list);
        disc_image_kinds_text(k.patterns, sizeof k.patterns, "*.", ";", ";");
        disc_image_kinds_text(list, sizeof list, ".", ", ", " or ");
        snprintf(k.pick_body, sizeof k.pick_body, "%s. The Japanese release is tested.", list);
        snprintf(k.drop_body, sizeof k.drop_body, "Drop the disc image (%s) on this window.", list);
    }
    return k;
}

// The game's disc carries both texts in its first sector.
const char system_text[] = "ORVADISCSYSTEM";
const char title_text[] = "VASKO THE THIMBLOR-CD";
constexpr int title_offset = 0x150;

// The copy progress: a framed bar and "N of M MB".
void draw_progress()
{
    const int32_t w = gfx.width;
    gfx_panel(18, 66, w - 36, 12, 0xEEEEEE, 0);
    int64_t bar = picker.total > 0 ? int64_t(w - 40) * picker.copied / picker.total : 0;
    // A file that grew while it was copied must not push the bar out of its frame.
    if (bar > w - 40) bar = w - 40;
    gfx_box(20, 68, int32_t(bar), 8, 0xCF4F0B);
    char line[64];
    snprintf(line, sizeof line, "%lld of %lld MB", (long long)(picker.copied >> 20), (long long)(picker.total >> 20));
    gfx_label(18, 84, 2, 0x606060, line);
}

// Why the last disc_open failed, as the page says it: the file at fault by
// its name and the reason, else the disc layer's text. Said on standard error too.
void keep_reason(const char* err, const char* after)
{
    fprintf(stderr, "copperkettle: %s\n", err);
    if (disc_fault.path[0]) {
        const char* name = disc_fault.path;
        for (const char* p = disc_fault.path; *p; p++)
            if (*p == '/' || *p == '\\') name = p + 1;
        snprintf(picker.reason, sizeof picker.reason, "%.255s: %.200s. %s", name, disc_fault.why, after);
    } else {
        snprintf(picker.reason, sizeof picker.reason, "%s. %s", err, after);
    }
}

// The body of a page, broken after a space or a '/' (anywhere in a word with
// neither) where it is too long for a line, over at most four lines; the last
// keeps the end of what is left.
void draw_body(const char* text)
{
    const int32_t max_width = gfx.width - 36;
    const char* p = text;
    for (int line = 0; line < 4 && *p; line++) {
        const int32_t y = 64 + line * 12;
        if (line == 3 || gfx_text_width(2, p) <= max_width) {
            gfx_label_clipped(18, y, max_width, 2, 0x606060, p);
            return;
        }
        char piece[512];
        size_t fit = 0, soft = 0;
        for (size_t n = 1; p[n - 1] && n < sizeof piece; n++) {
            if ((uint8_t(p[n]) & 0xC0) == 0x80) continue;   // inside a UTF-8 character
            memcpy(piece, p, n);
            piece[n] = 0;
            if (gfx_text_width(2, piece) > max_width) break;
            fit = n;
            if (p[n - 1] == ' ' || p[n - 1] == '/') soft = n;
        }
        size_t cut = soft ? soft : fit ? fit : 1;
        memcpy(piece, p, cut);
        piece[cut] = 0;
        gfx_label(18, y, 2, 0x606060, piece);
        p += cut;
        while (*p == ' ') p++;
    }
}

}  // namespace

void picker_use_releases(const known_release* table) { picker.releases = table; }

// The path "disc/disc.txt" names, whether or not a file is there. False
// without the list, or when it names no file inside "disc/".
static bool stored_path(char* out, size_t out_size)
{
    // Regular files only, opened without waiting on a FIFO or device.
    FILE* f = fopen_input_utf8("disc/disc.txt", nullptr, 0);
    if (!f) return false;
    char name[256];
    bool got = fgets(name, sizeof name, f) != nullptr;
    fclose(f);
    if (!got) return false;
    name[strcspn(name, "\r\n")] = 0;
    // The file names a file inside "disc/", nothing else: not the folder
    // itself, not its parent, no path.
    if (!name[0] || strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || strchr(name, '/')) return false;
    char path[600];
    if (snprintf(path, sizeof path, "disc/%s", name) >= int(sizeof path) || strlen(path) >= out_size) return false;
    memcpy(out, path, strlen(path) + 1);
    return true;
}

bool disc_txt_read(char* out, size_t out_size)
{
    if (!out || out_size == 0) return false;
    out[0] = 0;
    char path[600];
    if (!stored_path(path, sizeof path) || strlen(path) >= out_size) return false;
    int image = open_input_utf8(path, nullptr, 0);
    if (image < 0) return false;
    close(image);
    memcpy(out, path, strlen(path) + 1);
    return true;
}

int disc_path_get(char* out, size_t out_size)
{
    picker.state = win_file_chooser_available() ? picker_pick : picker_no_chooser;
    char err[1024];
    if (disc_txt_read(out, out_size)) {
        if (disc_open(out, err, sizeof err)) {
            disc_close();
            return 1;
        }
        // A track deleted or moved, a damaged copy: the picker says so and
        // offers a new copy. "disc/disc.txt" stays; only a copy that opens
        // takes its place.
        keep_reason(err, "Pick the disc image again.");
        picker.state = picker_stored_unopened;
        out[0] = 0;
    } else if (char stored[600]; stored_path(stored, sizeof stored)) {
        // The file the list names is gone itself (the sheet deleted or
        // moved): as much a copy that no longer opens as a lost track.
        char why[256] = "";
        input_status status = input_ok;
        int fd = open_input_utf8(stored, why, sizeof why, &status);
        if (fd >= 0) close(fd);
        disc_fault = {};
        snprintf(disc_fault.path, sizeof disc_fault.path, "%s", stored);
        snprintf(disc_fault.why, sizeof disc_fault.why, "%s", status == input_missing ? "missing" : why);
        snprintf(err, sizeof err, "can't open %s: %s", stored, disc_fault.why);
        keep_reason(err, "Pick the disc image again.");
        picker.state = picker_stored_unopened;
    }
    int32_t r = gfx_run("Copper Kettle", 320, 160, picker_frame);
    // Closed while copying: the partial file must not stay behind.
    picker_copy_abort();
    if (r == gfx_no_window) return -1;
    if (r == 1 && disc_txt_read(out, out_size)) return 1;
    return 0;
}

int32_t picker_check(const char* path)
{
    if (!path) return picker.state;
    // A name the disc layer cannot take is said, never passed over in silence.
    const char* unusable = !utf8_path_valid(path, INT_MAX) ? "Its file name is not UTF-8 text. Rename it and pick it again."
                         : !utf8_path_valid(path, 1024) || strlen(path) >= sizeof picker.image_path
                             ? "Its path is longer than 1023 bytes. Move it to a shorter path and pick it again."
                             : nullptr;
    if (unusable) {
        fprintf(stderr, "copperkettle: the chosen file can't be used: %s\n", unusable);
        snprintf(picker.reason, sizeof picker.reason, "%s", unusable);
        picker.failure = picker_failed_said;
        return picker_copy_failed;
    }
    // Copied alone, a track file would leave the rest of its disc behind (the
    // data without its music): the sheet beside it that names it is the image.
    char sheet[1024];
    if (disc_sheet_for(path, sheet, sizeof sheet)) path = sheet;
    memcpy(picker.image_path, path, strlen(path) + 1);
    char err[512];
    if (!disc_open(path, err, sizeof err)) {
        // A sheet that reads but names a file that cannot be used: the disc is
        // most likely the game with one track damaged or gone, and the page
        // names it.
        if (disc_fault.path[0] && strcmp(disc_fault.path, path) != 0) {
            keep_reason(err, "Try another copy of the disc.");
            return picker_track_unreadable;
        }
        fprintf(stderr, "copperkettle: %s\n", err);
        return picker_not_the_game;
    }
    uint8_t sector[2048];
    bool game = disc_read_data(0, sector) && memcmp(sector, system_text, strlen(system_text)) == 0 &&
                memcmp(sector + title_offset, title_text, strlen(title_text)) == 0;
    if (!game) {
        disc_close();
        return picker_not_the_game;
    }
    char digest[41];
    disc_sha1_hex(digest);
    const known_release* known = known_release_find_in(picker.releases ? picker.releases : known_release_table, digest);
    disc_close();
    if (!known) return picker_unknown_release;
    return picker_begin_copy() ? picker_copying : picker_copy_failed;
}

int32_t picker_browse()
{
    // "All files" is "*" here: a name need not have a dot.
    const win_file_filter filters[] = {
        {kinds().filter_name, kinds().patterns},
        {"All files", "*"},
    };
    char path[1024];
    int r = win_pick_file("Copper Kettle", filters, 2, path, sizeof path, gfx_modal_idle, nullptr);
    if (r == WIN_PICK_NO_CHOOSER) return picker_no_chooser;
    if (r != WIN_PICK_CHOSEN) return picker.state;
    return picker_check(path);
}

int32_t picker_frame()
{
    const int32_t h = gfx.height;
    // A file dropped on the window counts as chosen (when no copy is running).
    const char* dropped = gfx_dropped_file();
    if (dropped && picker.state != picker_copying) picker.state = picker_check(dropped);

    const int32_t state = picker.state;
    const page_text& text = texts[state >= 0 && state <= picker_track_unreadable ? state : picker_pick];
    gfx_title_badge(8, 2);
    gfx_panel(8, 36, gfx.width - 16, h - 44, 0xFFFFFF, 0);
    gfx_tag(16, 30, "DISC");
    gfx_label(18, 48, 1, 0, text.heading);

    if (state == picker_copying) {
        int32_t r = picker_copy_step();
        if (r == 1) return 1;
        if (r < 0) {
            picker_copy_abort();
            picker.state = picker_copy_failed;
        } else {
            draw_progress();
        }
        // Neither Quit nor Esc while copying.
        return 0;
    }

    const char* body = text.body;
    if (state == picker_copy_failed && picker.failure >= 0 && picker.failure <= picker_failed_copy_unopened)
        body = failure_bodies[picker.failure];
    if (state == picker_pick) body = kinds().pick_body;
    if (state == picker_no_chooser) body = kinds().drop_body;
    if (state == picker_stored_unopened || state == picker_track_unreadable ||
        (state == picker_copy_failed && picker.failure == picker_failed_said))
        body = picker.reason;
    draw_body(body);
    if (state == picker_unknown_release) {
        if (gfx_button(18, h - 30, 84, "Use it")) picker.state = picker_begin_copy() ? picker_copying : picker_copy_failed;
        if (gfx_button(108, h - 30, 84, "Pick another")) picker.state = picker_browse();
    } else if (state == picker_no_chooser) {
        if (gfx_button(108, h - 30, 84, "Quit")) return 2;
    } else {
        if (gfx_button(18, h - 30, 84, "Browse...")) picker.state = picker_browse();
        if (gfx_button(108, h - 30, 84, "Quit")) return 2;
    }
    return gfx.key == 27 ? 2 : 0;
}
