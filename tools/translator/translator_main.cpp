// tools/translator/translator_main.cpp — command line of the translator.
#include "tools/translator/translator.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

// Runs the whole translation in one pass: arguments are read left to right, each log and image
// being loaded as it is met, then blocks are built from everything gathered and written out as
// source. The options are used only after that loop, so their place among the arguments doesn't
// matter. Bad arguments, unreadable input and a failed write end with a message on stderr and exit
// code 1.
static int usage()
{
    fprintf(stderr,
            "usage: rc_translator --cov LOG [--cov LOG...] --image m|s:HEXBASE:FILE [--image ...]\n"
            "                     [--images-from LIST]\n"
            "                     [--out FOLDER] [--handlers-only] [--split-at-branches] [--max-block N]\n"
            "  LOG     coverage log (lines \"m|s address hash\")\n"
            "  FILE    raw memory image as that CPU saw it from HEXBASE on (68000 byte order)\n"
            "  LIST    a text file of image specs, one per line\n"
            "  FOLDER  where rc_tables.cpp and rc_blocks_NN.cpp go (default %s)\n",
            CK_TRANSLATOR_DEFAULT_OUT);
    return 1;
}

int main(int argc, char** argv)
{
    std::vector<tr_coverage_entry> coverage;
    std::vector<tr_image> images;
    tr_options options;
    const char* out = CK_TRANSLATOR_DEFAULT_OUT;
    bool have_coverage = false;
    char err[512];
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        // A flag that needs a value but comes last matches no branch below and ends in usage().
        bool has_value = i + 1 < argc;
        if (!strcmp(arg, "--cov") && has_value) {
            have_coverage = true;
            if (!tr_read_coverage(argv[++i], coverage, err, sizeof err)) {
                fprintf(stderr, "%s\n", err);
                return 1;
            }
        } else if (!strcmp(arg, "--image") && has_value) {
            tr_image image;
            if (!tr_read_image(argv[++i], image, err, sizeof err)) {
                fprintf(stderr, "%s\n", err);
                return 1;
            }
            // The order of images matters to the output: tr_build_program numbers blocks in the
            // order it first meets them.
            images.push_back(std::move(image));
        } else if (!strcmp(arg, "--images-from") && has_value) {
            // One image spec per line, for image sets only known at build time.
            FILE* list = fopen(argv[++i], "r");
            if (!list) {
                fprintf(stderr, "can't open image list %s\n", argv[i]);
                return 1;
            }
            char line[1024];
            bool ok = true;
            // ok is tested before the next read, so the loop stops at the first bad spec and err
            // still holds its message.
            while (ok && fgets(line, sizeof line, list)) {
                // Cuts at the first CR or LF, or at the terminator when there is neither, so CRLF
                // lists and a last line without a newline both work.
                line[strcspn(line, "\r\n")] = 0;
                if (!line[0]) continue;
                tr_image image;
                ok = tr_read_image(line, image, err, sizeof err);
                if (ok) images.push_back(std::move(image));
            }
            fclose(list);
            if (!ok) {
                fprintf(stderr, "%s\n", err);
                return 1;
            }
        } else if (!strcmp(arg, "--out") && has_value) {
            out = argv[++i];
        } else if (!strcmp(arg, "--split-at-branches")) {
            options.through_branches = false;
        } else if (!strcmp(arg, "--handlers-only")) {
            options.inline_forms = false;
        } else if (!strcmp(arg, "--max-block") && has_value) {
            options.max_block = atoi(argv[++i]);
            // The upper limit comes from the entry rows, which keep an instruction's index within
            // its block in the low 8 bits (block << 8 | index), so 255 is the last index that
            // fits. Text that isn't a number gives 0 from atoi and is refused too.
            if (options.max_block < 1 || options.max_block > 256) {
                fprintf(stderr, "--max-block wants 1 to 256\n");
                return 1;
            }
        } else {
            return usage();
        }
    }
    // Only a log is required; with no image the build simply yields no blocks.
    if (!have_coverage) return usage();

    // The default folder is the tool's own and may not exist yet; a folder
    // named with --out is the caller's to make.
    if (!strcmp(out, CK_TRANSLATOR_DEFAULT_OUT)) {
        // With an error_code, a filesystem error doesn't throw, and the run goes on to
        // tr_write_output.
        std::error_code ec;
        std::filesystem::create_directories(out, ec);
    }
    tr_program program;
    tr_build_program(coverage, images, options, program);
    if (!tr_write_output(program, options, out, err, sizeof err)) {
        fprintf(stderr, "%s\n", err);
        return 1;
    }
    printf("%zu blocks, %zu entry points, %zu placements\n", program.blocks.size(), program.keys.size(),
           program.placements.size());
    return 0;
}
