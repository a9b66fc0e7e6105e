// Starts an update check at the server the environment names, waits the given
// microseconds and quits while the check is still running: the program must
// end cleanly although the check thread is never joined.
#include "host/update_check.h"
#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    update_check_reset();
    update_check.build_commit = "3f1c0a9e5b7d2468ace013579bdf2468ace01357";
    update_check_start();
    if (update_check.attempts != 1) return 2;
    std::this_thread::sleep_for(std::chrono::microseconds(argc > 1 ? atoi(argv[1]) : 0));
    if (update_check.state.load() != update_checking) return 3;   // nothing was left running
    return 0;
}
