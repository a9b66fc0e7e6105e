// Writes the test disc in every form into the folder given, for the tests to share.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "disc_fixtures.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_disc_fixtures FOLDER\n");
        return 2;
    }
    std::string dir = argv[1];
    unlink((dir + "/complete.stamp").c_str());
    disc_fixture f;
    disc_fixture_write(f, dir, true);
    return 0;
}
