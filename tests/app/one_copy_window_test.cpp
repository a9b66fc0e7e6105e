// One windowed game per working folder, for real on a private X display: a
// second copy started on the folder of a running one says so (a box and
// standard error, or standard error alone in a test mode), exits with 1 and
// leaves every file of the folder as it was; the headless runner is not held
// back; and the lock dies with its holder, even one that is killed. The box is
// in build/pictures/one_copy_refused.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <tuple>
#include <sys/stat.h>

#include "tests/platform/file_rig.h"
#include "tests/platform/program_run_rig.h"
#include "tests/platform/x_window_rig.h"

namespace {

using namespace xwin;
namespace fs = std::filesystem;

const char* const refused = "Copper Kettle is already running from this folder.";

// Every file under a folder with its size, a hash of its bytes and the time
// it was last written; files whose names begin with skip are left out.
using folder_state = std::map<std::string, std::tuple<size_t, size_t, int64_t>>;
folder_state state_of(const std::string& dir, const std::string& skip)
{
    folder_state files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        std::string name = e.path().lexically_relative(dir).string();
        struct stat st;
        if (name.rfind(skip, 0) == 0 || !e.is_regular_file() || stat(e.path().c_str(), &st) != 0) continue;
        std::string bytes = rig::read_file(e.path());
        files[name] = {bytes.size(), std::hash<std::string>()(bytes),
                       int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
    return files;
}

// The names whose state differs between two looks, or that only one has.
std::vector<std::string> changed(const folder_state& a, const folder_state& b)
{
    std::vector<std::string> names;
    for (const auto& [name, st] : a)
        if (!b.count(name) || b.at(name) != st) names.push_back(name);
    for (const auto& [name, st] : b)
        if (!a.count(name)) names.push_back(name);
    return names;
}

struct run_end {
    int exit_code;
    std::string err;
};

TEST(one_copy_window, a_second_copy_on_the_folder_is_refused_and_changes_nothing)
{
    x_display x;
    ASSERT_NE(x.d, nullptr);
    char t[] = "/tmp/ck_one_copy.XXXXXX";
    ASSERT_NE(mkdtemp(t), nullptr);
    const std::string root = t, dir = root + "/play";
    // Progress of the player's that no second copy may touch.
    rig::write_file(dir + "/saves/slot3.state", rig::pattern(3000, 3));
    const std::vector<std::string> env = rig::environment_with({});
    auto run = [&](const std::vector<std::string>& args, const char* err_name) {
        rig::program p;
        std::string err = root + "/" + err_name;
        if (!p.start(args, env, err, dir)) return run_end{-2, ""};
        int code = p.wait(60);
        return run_end{code, rig::read_file(err)};
    };

    // The first copy plays until it is stopped.
    rig::program first;
    ASSERT_TRUE(first.start({CK_PROGRAM, "--apptest", "first", "--shot", "30", CK_TEST_DISC}, env, root + "/first.txt", dir));
    ASSERT_TRUE(within(120, [&] { return fs::exists(dir + "/first_00030.bmp") || !first.running(); }));
    ASSERT_TRUE(first.running()) << rig::read_file(root + "/first.txt");
    // Only its sound recording (written under a temporary name) grows from now on.
    const folder_state before = state_of(dir, "first.wav");

    {
        SCOPED_TRACE("a copy started from the desktop shows a box");
        rig::program second;
        ASSERT_TRUE(second.start({CK_PROGRAM, CK_TEST_DISC}, env, root + "/second.txt", dir));
        Window box = 0;
        ASSERT_TRUE(within(20, [&] { return find_box(x.d, DefaultRootWindow(x.d), "Vasko CD", 1280, box); }))
            << rig::read_file(root + "/second.txt");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        frame_grab g;
        ASSERT_TRUE(grab_window(x.d, box, g));
        xwin::save(CK_PICTURE_DIR, "one_copy_refused.png", g);
        EXPECT_NE(std::count(g.pixels.begin(), g.pixels.end(), g.pixels[0]), long(g.pixels.size())) << "an empty box";
        EXPECT_TRUE(second.running()) << "the box waits for the user";
        ask_to_close(x.d, box);
        EXPECT_EQ(second.wait(20), 1);
        EXPECT_NE(rig::read_file(root + "/second.txt").find(refused), std::string::npos) << rig::read_file(root + "/second.txt");
    }
    {
        SCOPED_TRACE("a test-mode copy says it on standard error alone");
        run_end r = run({CK_PROGRAM, "--apptest", "third", "--frames", "5", CK_TEST_DISC}, "third.txt");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, std::string(refused) + "\n");
    }
    EXPECT_EQ(changed(before, state_of(dir, "first.wav")), std::vector<std::string>{}) << "a refused copy changed these";
    EXPECT_TRUE(first.running());

    // The runner writes only what its command line names, beside a running game.
    run_end headless = run({CK_PROGRAM, "--frames", "3", "--shot", "2", "--shotprefix", "hl", CK_TEST_DISC}, "hl.txt");
    EXPECT_EQ(headless.exit_code, 0) << headless.err;
    EXPECT_TRUE(fs::exists(dir + "/hl_00002.bmp"));

    // A copy that crashes leaves no lock behind.
    kill(first.pid, SIGKILL);
    first.wait(20);
    run_end after = run({CK_PROGRAM, "--apptest", "after", "--frames", "5", CK_TEST_DISC}, "after.txt");
    EXPECT_EQ(after.exit_code, 0) << after.err;

    std::error_code ec;
    fs::remove_all(root, ec);
}

}  // namespace
