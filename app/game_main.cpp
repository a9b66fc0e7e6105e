// app/game_main.cpp — command-line entry of the game program.
#include "app/game_main.h"
#include "app/core_demo.h"
#include "cpu/m68k_run.h"
#include <cstdio>
#include <cstring>

static const char* const version_text = "Copper Kettle 0.1";

int game_main(int argc, char** argv)
{
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (strcmp(arg, "--version") == 0) {
            printf("%s\n", version_text);
            return 0;
        }
        if (strcmp(arg, "--rc-info") == 0) {
            rc_print_info(stdout);
            return rc_info_exit_status();
        }
        if (strcmp(arg, "--interp") == 0) {
            use_recompiled = 0;
        } else if (strcmp(arg, "--rcstats") == 0) {
            if (!rc_hotspots_enable()) fprintf(stderr, "--rcstats: no memory for the hot-spot table\n");
        } else {
            fprintf(stderr, "copperkettle: unknown option %s\n", arg);
            return 1;
        }
    }
    printf("%s\n", version_text);
    return core_demo_run();
}
