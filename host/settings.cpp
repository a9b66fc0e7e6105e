// host/settings.cpp — the settings block, its text file and the bindings.
#include "host/settings.h"

#include "disc/path_utf8.h"
#include "disc/safe_write.h"
#include "host/input.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/types.h>

settings_block settings;

namespace {

struct option_row {
    const char* key;
    int32_t settings_block::*field;
    int32_t value;      // default
    int32_t min, max;   // what the menu offers; a loaded value is brought inside
    bool reset;         // a value outside becomes the default instead of the nearer end
};

// The options in file order.
const option_row options[] = {
    {"filter", &settings_block::filter, 1, 0, 3, true},
    {"crt_mask", &settings_block::crt_mask, 0, 0, 2, false},
    {"crt_curvature", &settings_block::crt_curvature, 1, 0, 1, false},
    {"crt_scanlines", &settings_block::crt_scanlines, 70, 0, 100, false},
    {"crt_glow", &settings_block::crt_glow, 40, 0, 100, false},
    {"screen", &settings_block::screen, 2, 0, 2, true},
    {"wide_fill", &settings_block::wide_fill, 1, 0, 1, false},
    {"integer_scale", &settings_block::integer_scale, 0, 0, 1, false},
    {"fullscreen", &settings_block::fullscreen, 0, 0, 1, false},
    {"vsync", &settings_block::vsync, 1, 0, 1, false},
    {"show_fps", &settings_block::show_fps, 0, 0, 1, false},
    {"sound", &settings_block::sound, 1, 0, 1, true},
    {"volume", &settings_block::volume, 100, 0, 100, false},
    {"ff_speed", &settings_block::ff_speed, 4, 2, 8, false},
    {"six_button", &settings_block::six_button, 0, 0, 1, false},
    {"intro", &settings_block::intro, 0, 0, 1, true},
};

struct binding_row {
    int32_t key, pad;
    uint16_t console_bit;   // for slots 0 to 11
};

const binding_row default_bindings[BINDING_SLOTS] = {
    {38, 14, CONSOLE_UP}, {40, 15, CONSOLE_DOWN}, {37, 16, CONSOLE_LEFT}, {39, 17, CONSOLE_RIGHT},
    {90, 3, CONSOLE_A}, {88, 1, CONSOLE_B}, {67, 2, CONSOLE_C}, {13, 10, CONSOLE_START},
    {65, 5, CONSOLE_X}, {83, 4, CONSOLE_Y}, {68, 6, CONSOLE_Z}, {161, 9, CONSOLE_MODE},
    {9, 8, 0}, {113, 0, 0}, {115, 0, 0}, {27, 13, 0},
};

const char* const pad_names[PAD_BIT_COUNT] = {
    "South (A/Cross)", "East (B/Circle)", "West (X/Square)", "North (Y/Triangle)", "L1/LB", "R1/RB", "L2/LT",
    "R2/RT", "Select/Back", "Start", "L3", "R3", "Home/Guide", "D-pad Up", "D-pad Down", "D-pad Left",
    "D-pad Right", "Stick Up", "Stick Down", "Stick Left", "Stick Right",
};

// Reads one line as the pattern " %63[^= ] = %d" does: blanks, a key of 1 to
// 63 characters up to a space or "=", blanks, "=", blanks, a signed decimal.
// A value beyond the 32-bit range saturates instead of wrapping.
bool parse_line(const char* p, char* key, int32_t* value)
{
    while (isspace((unsigned char)*p)) p++;
    int n = 0;
    while (*p && *p != '=' && *p != ' ' && n < 63) key[n++] = *p++;
    key[n] = 0;
    if (n == 0) return false;
    while (isspace((unsigned char)*p)) p++;
    if (*p++ != '=') return false;
    while (isspace((unsigned char)*p)) p++;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    if (!isdigit((unsigned char)*p)) return false;
    int64_t v = 0;
    while (isdigit((unsigned char)*p)) {
        if (v <= int64_t(INT32_MAX) + 1) v = v * 10 + (*p - '0');
        p++;
    }
    if (negative) v = -v;
    *value = int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    return true;
}

// "key_N" or "pad_N" with N 0 to 15 in plain digits: the slot, else -1.
int slot_of(const char* key, const char* prefix)
{
    size_t len = strlen(prefix);
    if (strncmp(key, prefix, len) != 0) return -1;
    const char* digits = key + len;
    if (!digits[0] || strlen(digits) > 2) return -1;
    int slot = 0;
    for (const char* d = digits; *d; d++) {
        if (!isdigit((unsigned char)*d)) return -1;
        slot = slot * 10 + (*d - '0');
    }
    return slot < BINDING_SLOTS ? slot : -1;
}

void apply(settings_block& s, const char* key, int32_t value)
{
    for (const option_row& o : options)
        if (strcmp(key, o.key) == 0) {
            s.*o.field = value;
            return;
        }
    int slot = slot_of(key, "key_");
    if (slot >= 0) {
        s.bindings.key[slot] = value;
        return;
    }
    slot = slot_of(key, "pad_");
    if (slot >= 0) s.bindings.pad[slot] = value;
}

// A hand-edited value the menu never offers (a fast-forward of 20,000 frames
// a loop, a volume that overflows the samples) is brought into the range.
void clamp(settings_block& s)
{
    for (const option_row& o : options) {
        int32_t& v = s.*o.field;
        if (v < o.min || v > o.max) v = o.reset ? o.value : v < o.min ? o.min : o.max;
    }
}

// Key codes are bytes and pad values the buttons' numbers + 1; anything else
// in a hand-edited file would test no key, or a button by a wrapped bit.
constexpr int32_t KEY_CODES = 256;

void clamp_bindings(binding_set& b)
{
    for (int i = 0; i < BINDING_SLOTS; i++) {
        if (b.key[i] < 0 || b.key[i] >= KEY_CODES) b.key[i] = default_bindings[i].key;
        if (b.pad[i] < 0 || b.pad[i] > PAD_BIT_COUNT) b.pad[i] = default_bindings[i].pad;
    }
}

bool pad_bit_set(int32_t value)
{
    return value > 0 && (pad_bits() >> ((value - 1) & 31) & 1) != 0;
}

}  // namespace

const char* const binding_slot_names[BINDING_SLOTS] = {
    "Up", "Down", "Left", "Right", "A", "B", "C", "Start",
    "X", "Y", "Z", "Mode", "Fast forward", "Save state", "Load state", "Menu",
};

void bindings_reset_defaults(settings_block& s)
{
    for (int i = 0; i < BINDING_SLOTS; i++) {
        s.bindings.key[i] = default_bindings[i].key;
        s.bindings.pad[i] = default_bindings[i].pad;
    }
}

void bindings_set_key(settings_block& s, int slot, int32_t key)
{
    if (slot < 0 || slot >= BINDING_SLOTS) return;
    if (key != 0)
        for (int32_t& k : s.bindings.key)
            if (k == key) k = 0;
    s.bindings.key[slot] = key;
}

void bindings_set_pad(settings_block& s, int slot, int32_t pad)
{
    if (slot < 0 || slot >= BINDING_SLOTS) return;
    if (pad != 0)
        for (int32_t& p : s.bindings.pad)
            if (p == pad) p = 0;
    s.bindings.pad[slot] = pad;
}

int binding_slot_of_key(int32_t vk)
{
    if (vk == 0) return -1;
    for (int i = 0; i < BINDING_SLOTS; i++)
        if (settings.bindings.key[i] == vk) return i;
    return -1;
}

setting_range settings_range(int32_t settings_block::*field)
{
    for (const option_row& o : options)
        if (o.field == field) return {o.min, o.max};
    return {0, 0};
}

void settings_defaults(settings_block& s)
{
    for (const option_row& o : options) s.*o.field = o.value;
    bindings_reset_defaults(s);
}

void settings_load(const char* path)
{
    settings_defaults(settings);
    // A regular file only: a FIFO or device in its place must not hold up the start.
    FILE* f = path ? fopen_input_utf8(path, nullptr, 0) : nullptr;
    if (!f) return;
    // A line longer than the buffer arrives in pieces, each read as a line.
    // The program writes some 2 KB; reading a file of gigabytes to its end
    // would hold up every start for seconds, so the rest of one is not read.
    char line[256];
    char key[64];
    int32_t value;
    while (ftello(f) < off_t(settings_max_bytes) && fgets(line, sizeof line, f))
        if (parse_line(line, key, &value)) apply(settings, key, value);
    if (ftello(f) >= off_t(settings_max_bytes) && fgetc(f) != EOF)
        fprintf(stderr, "copperkettle: %s is longer than any settings file; only its first %zu KiB were read\n", path,
                settings_max_bytes / 1024);
    fclose(f);
    clamp(settings);
    clamp_bindings(settings.bindings);
}

bool settings_save(const char* path, char* err, size_t err_size)
{
    // Through a temporary file beside the settings file and one rename: a
    // failure at any point keeps the previous settings.
    safe_file f;
    char why[4400];
    if (!safe_file_begin(f, path ? path : "", why, sizeof why)) {
        if (err && err_size) snprintf(err, err_size, "settings not saved: %s", why);
        return false;
    }
    fprintf(f.fp, "; Copper Kettle settings (also editable from the in-game menu)\n");
    for (const option_row& o : options) fprintf(f.fp, "%s = %d\n", o.key, settings.*o.field);
    for (int i = 0; i < BINDING_SLOTS; i++)
        fprintf(f.fp, "key_%d = %d ; %s (virtual key)\npad_%d = %d ; %s (pad button + 1)\n", i, settings.bindings.key[i],
                binding_slot_names[i], i, settings.bindings.pad[i], binding_slot_names[i]);
    // A write that failed on the way leaves the stream's error set: the commit reports it.
    if (!safe_file_commit(f, why, sizeof why)) {
        if (err && err_size) snprintf(err, err_size, "settings not saved: %s", why);
        return false;
    }
    return true;
}

bool binding_pressed(int slot)
{
    if (slot < 0 || slot >= BINDING_SLOTS) return false;
    return key_down(settings.bindings.key[slot]) || pad_bit_set(settings.bindings.pad[slot]);
}

console_pad_bits bindings_pad_bits()
{
    uint32_t word = 0;
    for (int slot = 0; slot <= SLOT_MODE; slot++)
        if (binding_pressed(slot)) word |= default_bindings[slot].console_bit;
    uint32_t pad = pad_bits();
    if (pad & (1u << PAD_STICK_UP)) word |= CONSOLE_UP;
    if (pad & (1u << PAD_STICK_DOWN)) word |= CONSOLE_DOWN;
    if (pad & (1u << PAD_STICK_LEFT)) word |= CONSOLE_LEFT;
    if (pad & (1u << PAD_STICK_RIGHT)) word |= CONSOLE_RIGHT;
    // Opposite directions cancel: no real pad can press both.
    if ((word & (CONSOLE_UP | CONSOLE_DOWN)) == (CONSOLE_UP | CONSOLE_DOWN)) word &= ~uint32_t(CONSOLE_UP | CONSOLE_DOWN);
    if ((word & (CONSOLE_LEFT | CONSOLE_RIGHT)) == (CONSOLE_LEFT | CONSOLE_RIGHT))
        word &= ~uint32_t(CONSOLE_LEFT | CONSOLE_RIGHT);
    if (!settings.six_button) word &= 0xF0FF;
    return console_pad_bits(word);
}

const char* pad_button_name(int value)
{
    if (value < 1) return "-";
    // The bit a binding tests wraps at 32; bits past the last button never set.
    int bit = (value - 1) & 31;
    return bit < PAD_BIT_COUNT ? pad_names[bit] : "-";
}
