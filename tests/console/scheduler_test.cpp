// tests/console/scheduler_test.cpp — the scheduler against a scripted CPU and
// recording devices. Expected times come from the clock ratios, not from runs.
#include "console/machine.h"
#include "console/gate_array.h"
#include "console/machine_debug.h"
#include "console/scheduler.h"
#include "console/sub_irq.h"
#include "console/sub_map.h"
#include "console/vdp.h"
#include "tests/console/fake_m68k.h"
#include "tests/console/recording_devices.h"
#include <gtest/gtest.h>
#include <string>

namespace {

// Tests the scheduler with a fake CPU whose instruction cost is set per CPU and with devices that
// log their calls. The master clock runs at 53693175 Hz, seven clocks to a main cycle, and the sub
// CPU at 12500000 Hz. Expected sub times come from this 128-bit product, rounded down, which
// cannot overflow for a 64-bit time. A test runs to a time or through a frame, then compares the
// clocks, the fake CPU's list of runs and the device log.
uint64_t exact_sub_target(uint64_t master)
{
    return uint64_t((unsigned __int128)master * 12500000u / 53693175u);
}

// The clock moves in whole main cycles of seven master clocks. The first render target, 2560, is
// thus reached at 2562.
uint64_t round_up_to_main_cycle(uint64_t t) { return (t + 6) / 7 * 7; }

// The first devices_clear installs the game hooks before power-on, and the second empties the log
// so that it holds just what the test causes. A cost of 1 lets both CPUs stop exactly on their
// limits.
struct scheduler : ::testing::Test {
    void SetUp() override
    {
        fake_cpu_clear();
        devices_clear();
        sys_power_on();
        devices_clear();
        fake_cpu.cost[0] = 1;
        fake_cpu.cost[1] = 1;
    }
};

TEST_F(scheduler, power_on_state)
{
    fake_cpu_clear();
    devices_clear();
    // Nonzero values make the reset of both counters visible.
    machine.frame_count = 9;
    master_clock = 123;
    sys_power_on();
    EXPECT_EQ(machine.frame_count, 0u);
    EXPECT_EQ(master_clock, 0u);
    EXPECT_EQ(machine.ret, 1);
    EXPECT_EQ(machine.sub_running, 0);
    EXPECT_EQ(machine.wram_1m, 0);
    EXPECT_EQ(main_cpu.cpu_id, 0);
    EXPECT_EQ(sub_cpu.cpu_id, 1);
    EXPECT_EQ(fake_cpu.resets, 0u) << "neither CPU is reset at power-on";
    std::vector<std::string> order;
    for (const device_event& e : devices.log) order.push_back(e.name);
    // The log keeps call order, so this compares the sequence as well as the set of calls.
    std::vector<std::string> want = {"game_power_on", "vdp_reset", "z80_init", "audio_init", "cdc_reset",
                                     "asic_init_tables"};
    EXPECT_EQ(order, want);
}

// Rendering happens 2560 master clocks into a line of 3420. The frame ends at the first main cycle
// at or past 262 * 3420 = 896040, which is 896042.
TEST_F(scheduler, frame_zero_line_landmarks)
{
    sys_run_frame();
    auto renders = devices_named("vdp_render_line");
    ASSERT_EQ(renders.size(), 262u);
    for (uint32_t line = 0; line < 262; line++) {
        SCOPED_TRACE(line);
        EXPECT_EQ(renders[line].arg, line);
        // One-cycle instructions land every run on the first main cycle at or after the target.
        EXPECT_EQ(renders[line].clock, round_up_to_main_cycle(line * 3420 + 2560));
    }
    EXPECT_EQ(master_clock, round_up_to_main_cycle(896040));
    EXPECT_EQ(machine.frame_count, 1u);
    EXPECT_EQ(machine.line, 261u);
}

TEST_F(scheduler, frame_start_hooks_run_before_any_cpu)
{
    fake_cpu.on_run = [](m68k_context*) { devices.log.push_back({"run", 0, master_clock}); };
    sys_run_frame();
    ASSERT_GE(devices.log.size(), 3u);
    EXPECT_EQ(devices.log[0].name, "vdp_frame_start");
    EXPECT_EQ(devices.log[1].name, "game_frame_start");
    EXPECT_EQ(devices.log[2].name, "run");
}

// Line times are computed from the frame number and not from where the last frame stopped. The
// overshoot of one 12-cycle instruction, under 84 master clocks, therefore does not add up over
// frames.
TEST_F(scheduler, later_frames_take_line_times_from_the_frame_count)
{
    fake_cpu.cost[0] = 12;   // overshoot: the clock ends frames past their nominal end
    sys_run_frame();
    uint64_t end0 = master_clock;
    EXPECT_GE(end0, 896040u);
    EXPECT_LT(end0, 896040u + 12 * 7);
    devices_clear();
    sys_run_frame();
    auto renders = devices_named("vdp_render_line");
    ASSERT_EQ(renders.size(), 262u);
    for (uint32_t line = 0; line < 262; line++) {
        SCOPED_TRACE(line);
        uint64_t want = 896040 + line * 3420 + 2560;
        EXPECT_GE(renders[line].clock, want);
        EXPECT_LT(renders[line].clock, want + 12 * 7);
    }
    EXPECT_GE(master_clock, 2u * 896040);
    EXPECT_EQ(machine.frame_count, 2u);
}

TEST_F(scheduler, main_level_follows_the_rendered_line)
{
    devices.irq_level_line = 100;
    // The vector is static so that the lambda can reach it without a capture, and it is cleared
    // because it would survive a repeated run of the test.
    static std::vector<std::pair<int, uint8_t>> seen;
    seen.clear();
    fake_cpu.on_run = [](m68k_context* c) {
        if (c->cpu_id == 0) seen.push_back({devices.last_rendered, c->irq_level});
    };
    sys_run_frame();
    for (const auto& [line, level] : seen) {
        SCOPED_TRACE(line);
        EXPECT_EQ(level, line == 100 ? 6 : 0);
    }
}

TEST_F(scheduler, main_slices_are_at_most_forty_cycles)
{
    sys_run_until(100000);
    int main_runs = 0;
    for (const fake_run& r : fake_cpu.runs) {
        if (r.cpu_id != 0) continue;
        main_runs++;
        EXPECT_EQ(r.preset, 0);
        EXPECT_GE(r.limit, 1);
        EXPECT_LE(r.limit, 40);
    }
    // Forty main cycles are 280 master clocks, so the count is the time divided by 280 and rounded
    // up: 358 slices for 100000.
    EXPECT_EQ(main_runs, int((100000 + 279) / 280));
    EXPECT_EQ(main_cpu.cycles, 0);
}

TEST_F(scheduler, stall_is_charged_in_one_slice)
{
    // The stall is preset into the CPU's cycle counter, which puts it past the slice limit before
    // any instruction starts. One slice then covers all 1000 cycles, or 7000 master clocks,
    // although the run was asked to reach just 1.
    vdp.dma_stall = 1000;
    sys_run_until(1);
    ASSERT_EQ(fake_cpu.runs.front().cpu_id, 0);
    EXPECT_EQ(fake_cpu.runs.front().preset, 1000);
    EXPECT_EQ(fake_cpu.runs.front().instructions, 0) << "no main instruction runs in a stalled slice";
    EXPECT_EQ(master_clock, 7000u);
    EXPECT_EQ(vdp.dma_stall, 0);
    // The sub side catches up with the whole stall: 7000 master clocks are 1629 sub cycles.
    EXPECT_EQ(machine.sub_total, exact_sub_target(7000));
    auto z80 = devices_named("z80_run_until");
    auto audio = devices_named("audio_generate");
    ASSERT_EQ(z80.size(), 1u);
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(z80[0].arg, 7000u);
    EXPECT_EQ(audio[0].arg, 7000u);
    EXPECT_EQ(devices_named("audio_mix").size(), 1u);
}

TEST_F(scheduler, clock_now_includes_the_running_slice)
{
    static uint64_t now_in_run, want_in_run;
    fake_cpu.on_run = [](m68k_context* c) {
        if (c->cpu_id != 0) return;
        now_in_run = sys_clock_now();
        // During a slice master_clock still holds the slice's start, so the time so far is the
        // cycle counter times seven on top of it.
        want_in_run = master_clock + uint64_t(c->cycles) * 7;
    };
    fake_cpu.cost[0] = 6;
    sys_run_until(5000);
    EXPECT_EQ(now_in_run, want_in_run);
    // The last callback saw the start of the final slice or later, which is at most 40 cycles plus
    // a 6-cycle overshoot back.
    EXPECT_GT(now_in_run, master_clock - 280 - 42);
    EXPECT_EQ(sys_clock_now(), master_clock) << "between slices the counter is 0";
}

// A plain 64-bit product of time and 12500000 overflows after about 7.6 hours of machine time, so
// the target has to be split. The rows cover the rounding edge, where 4 clocks give 0 and 5 give
// 1, and the top of the 64-bit range.
TEST(sub_target, split_formula_matches_exact_arithmetic)
{
    struct row { const char* name; uint64_t master; };
    const row rows[] = {
        {"zero", 0},
        {"below one sub cycle", 4},
        {"first sub cycle", 5},
        {"one second", 53693175},
        {"one second less one", 53693174},
        {"a thousand seconds", 53693175ull * 1000},
        {"product of the remainder near 2^64 / 2^24", (1ull << 40) + 12345},
        {"largest multiple of a second", (UINT64_MAX / 53693175) * 53693175},
        {"largest time", UINT64_MAX},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(sys_sub_target(r.master), exact_sub_target(r.master));
    }
    // Whole seconds leave no remainder, so the answer is an exact multiple that needs no wide
    // arithmetic to check.
    for (uint64_t k : {1ull, 7ull, 1000003ull, 343597383ull})
        EXPECT_EQ(sys_sub_target(53693175 * k), 12500000 * k);
}

TEST_F(scheduler, sub_cpu_follows_the_exact_target)
{
    machine.sub_running = 1;
    for (uint64_t t : {1000ull, 53693175ull / 60, 2000000ull}) {
        SCOPED_TRACE(t);
        sys_run_until(t);
        // With one-cycle instructions there is no overshoot, so the total equals the target
        // exactly.
        EXPECT_EQ(machine.sub_total, exact_sub_target(master_clock));
    }
    for (const fake_run& r : fake_cpu.runs) {
        if (r.cpu_id != 1) continue;
        EXPECT_EQ(r.preset, 0);
        EXPECT_GE(r.limit, 1);
        EXPECT_LE(r.limit, 64);
    }
}

TEST_F(scheduler, sub_target_exact_far_from_power_on)
{
    machine.sub_running = 1;
    master_clock = 53693175ull * 3000000 - 100;   // 3,000,000 seconds in
    // The sub total is moved along with the clock; left at 0, it would leave the scheduler three
    // million seconds of sub time to catch up.
    machine.sub_total = sys_sub_target(master_clock);
    sys_run_until(master_clock + 5000);
    EXPECT_EQ(machine.sub_total, exact_sub_target(master_clock));
}

// Ten-cycle instructions can pass the target by up to nine cycles. The excess stays in sub_total
// and counts toward the next slice, so it does not accumulate.
TEST_F(scheduler, sub_overshoot_is_kept)
{
    machine.sub_running = 1;
    fake_cpu.cost[1] = 10;
    sys_run_until(300000);
    uint64_t target = exact_sub_target(master_clock);
    EXPECT_GE(machine.sub_total, target);
    EXPECT_LT(machine.sub_total, target + 10);
    EXPECT_EQ(devices.asic_cycles, machine.sub_total) << "the ASIC sees consumed cycles, overshoot included";
    EXPECT_EQ(devices.cd_cycles, machine.sub_total);
}

struct idle_case { const char* name; uint8_t sub_running, busreq_sub; };
const idle_case idle_cases[] = {
    {"held in reset", 0, 0},
    {"bus requested", 1, 1},
    {"held with bus requested", 0, 1},
};

// A sub CPU that is held or off its bus executes nothing, but its time must still pass for the
// ASIC, the CD drive, the stopwatch and the timer. Idle time is also cut into steps of at most 64
// cycles.
TEST_F(scheduler, idle_sub_slices_still_advance_time_and_devices)
{
    for (const idle_case& c : idle_cases) {
        SCOPED_TRACE(c.name);
        fake_cpu_clear();
        fake_cpu.cost[0] = 1;
        devices_clear();
        sys_power_on();
        devices_clear();
        machine.sub_running = c.sub_running;
        machine.busreq_sub = c.busreq_sub;
        sys_run_until(1000000);
        uint64_t target = exact_sub_target(master_clock);
        for (const fake_run& r : fake_cpu.runs) EXPECT_EQ(r.cpu_id, 0) << "the sub CPU must not run";
        EXPECT_EQ(machine.sub_total, target);
        EXPECT_EQ(devices.asic_cycles, target);
        EXPECT_EQ(devices.cd_cycles, target);
        EXPECT_LE(devices.largest_asic_step, 64u);
        // A stopwatch tick is 384 sub cycles, and the remainder waits in sub_timer_acc. The run
        // covers about 232,800 sub cycles, which is 606 ticks and short of a wrap.
        EXPECT_EQ(machine.stopwatch, (target / 384) & 0xFFF);
        EXPECT_EQ(sub_timer_acc, target % 384);
    }
}

TEST_F(scheduler, stopwatch_wraps_at_twelve_bits)
{
    sys_run_until(53693175);   // one second: 12,500,000 sub cycles, 32,552 ticks
    EXPECT_EQ(machine.sub_total, 12500000u);
    // 32552 ticks modulo 4096 leave 3880.
    EXPECT_EQ(machine.stopwatch, (12500000u / 384) & 0xFFF);
}

// The timer's raises, as the sub time at the end of the slice that raised them.
std::vector<uint64_t> timer_raises;

// Runs from the ASIC callback after a sub slice, whether or not the sub CPU was running.
// Acknowledging at once drops the level, so the next raise is seen as a new one.
void take_timer_level(uint32_t)
{
    if (sub_cpu.irq_level == 3) {
        timer_raises.push_back(machine.sub_total);
        sub_irq_ack(3);
    }
}

// The period is (reload + 1) * 384 sub cycles: a reload of 9 gives 10 * 384 = 3840.
struct timer_case { const char* name; uint8_t reload; uint64_t period; };
const timer_case timer_cases[] = {
    {"reload 1 fires every 768 sub cycles", 1, 768},
    {"reload 9 fires every 3840 sub cycles", 9, 3840},
    {"reload 255 fires every 98304 sub cycles", 255, 98304},
};

TEST_F(scheduler, timer_period)
{
    for (const timer_case& c : timer_cases) {
        SCOPED_TRACE(c.name);
        fake_cpu_clear();
        fake_cpu.cost[0] = 1;
        devices_clear();
        sys_power_on();
        // devices_clear removes the callback, so it has to be installed after that call.
        devices.on_asic_run = take_timer_level;
        timer_raises.clear();
        // Level 3 is unmasked because the callback watches irq_level, where a masked request does
        // not show.
        gate_sub_write8(0xFF8033, 0x08);
        gate_sub_write8(0xFF8031, c.reload);
        sys_run_until(5000000);
        ASSERT_FALSE(timer_raises.empty());
        for (size_t i = 0; i < timer_raises.size(); i++) {
            // The raise happens in the slice that crosses the (i+1)-th period.
            uint64_t due = (i + 1) * c.period;
            EXPECT_GE(timer_raises[i], due);
            // A raise may be late by less than one slice of 64 cycles. The due time is counted
            // from the start, so lateness that built up from period to period would fail here.
            EXPECT_LT(timer_raises[i], due + 64);
        }
        // The count matches the whole periods that have passed, so none was lost or doubled.
        EXPECT_EQ(timer_raises.size(), machine.sub_total / c.period);
    }
}

TEST_F(scheduler, timer_reload_zero_stops_the_timer_only)
{
    devices.on_asic_run = take_timer_level;
    timer_raises.clear();
    gate_sub_write8(0xFF8033, 0x08);
    gate_sub_write8(0xFF8031, 0);
    sys_run_until(1000000);
    EXPECT_TRUE(timer_raises.empty());
    // The callback would miss a masked request, so the pending bits are checked too.
    EXPECT_EQ(machine.int_pending, 0);
    EXPECT_EQ(machine.stopwatch, (machine.sub_total / 384) & 0xFFF);
}

TEST_F(scheduler, masked_timer_stays_pending)
{
    gate_sub_write8(0xFF8031, 1);
    // 800 sub cycles are just past the first period of 768 and well before the second at 1536. The
    // run ends at 3444 master clocks, about 801 sub cycles.
    sys_run_until(round_up_to_main_cycle(800 * 53693175ull / 12500000 + 7));
    EXPECT_EQ(machine.int_pending, 1 << 3);
    EXPECT_EQ(sub_cpu.irq_level, 0);
    gate_sub_write8(0xFF8033, 0x08);
    EXPECT_EQ(sub_cpu.irq_level, 3);
}

TEST_F(scheduler, sub_devices_follow_each_sub_slice_and_z80_each_main_slice)
{
    machine.sub_running = 1;
    devices.log_sub_devices = true;
    // The CPU runs go into the same log as the devices, so one sequence shows the order of both.
    fake_cpu.on_run = [](m68k_context* c) { devices.log.push_back({c->cpu_id ? "sub" : "main", 0, master_clock}); };
    sys_run_until(10000);
    // Per main slice: main, then (sub, asic_run, cd_tick)*, then z80_run_until,
    // audio_slice_end; the generation and the mix once at the end.
    const std::vector<device_event>& log = devices.log;
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.back().name, "audio_mix");
    EXPECT_EQ(log[log.size() - 2].name, "audio_generate");
    EXPECT_EQ(log[log.size() - 2].arg, master_clock);
    // The last two entries are the closing generation and mix, which the slice pattern does not
    // include.
    const size_t end = log.size() - 2;
    size_t i = 0;
    int main_slices = 0;
    while (i < end) {
        ASSERT_EQ(log[i].name, "main") << i;
        i++;
        main_slices++;
        // A full main slice is about 65 sub cycles and a sub slice at most 64, so two sub slices
        // often follow one main slice. The loop accepts any number, including none.
        while (i < log.size() && log[i].name == "sub") {
            ASSERT_LT(i + 2, log.size());
            EXPECT_EQ(log[i + 1].name, "asic_run");
            EXPECT_EQ(log[i + 2].name, "cd_tick");
            i += 3;
        }
        ASSERT_LT(i + 1, log.size());
        EXPECT_EQ(log[i].name, "z80_run_until");
        // The Z80 is asked to run up to the clock as it stands after the main slice, and the audio
        // slice ends at that same time.
        EXPECT_EQ(log[i].arg, log[i].clock);
        EXPECT_EQ(log[i + 1].name, "audio_slice_end");
        EXPECT_EQ(log[i + 1].arg, log[i].clock);
        i += 2;
    }
    EXPECT_EQ(main_slices, int((10000 + 279) / 280));
}

TEST_F(scheduler, debug_ring_records_sub_pcs_and_reports_a_bad_one_once)
{
    debug_ring_enable(true);
    ASSERT_NE(debug_ring.pcs, nullptr);
    sys_power_on();   // the ring survives power-on
    ASSERT_NE(debug_ring.pcs, nullptr);
    machine.sub_running = 1;
    sub_cpu.pc = 0x6000;
    fake_cpu.cost[1] = 4;
    uint32_t count0 = debug_ring.count;
    testing::internal::CaptureStderr();
    sys_run_until(20000);
    std::string quiet = testing::internal::GetCapturedStderr();
    EXPECT_EQ(quiet, "");
    // The count keeps running past the ring's size, so the difference gives the number of entries
    // added.
    uint32_t stepped = debug_ring.count - count0;
    EXPECT_EQ(stepped, fake_cpu.steps) << "one ring entry per step";
    for (const fake_run& r : fake_cpu.runs) EXPECT_EQ(r.cpu_id, 0) << "debug mode steps the sub CPU itself";
    // The ring holds 4096 entries, and masking count - 1 finds the newest. It holds the PC before
    // the step, which the fake CPU then advances by 2.
    uint32_t last = debug_ring.pcs[(debug_ring.count - 1) & 4095];
    EXPECT_EQ(last + 2, sub_cpu.pc);

    sub_cpu.pc = 0x000401;
    testing::internal::CaptureStderr();
    sys_run_until(master_clock + 20);
    std::string report = testing::internal::GetCapturedStderr();
    std::string head = "sub pc 000401 looks wrong; recent pcs:\n";
    ASSERT_EQ(report.substr(0, head.size()), head);
    // The report lists 256 entries of seven characters, a space and six hex digits, followed by
    // one newline. Skipping 255 of them leaves the newest.
    EXPECT_EQ(report.size(), head.size() + 256 * 7 + 1);
    EXPECT_EQ(report.substr(head.size() + 255 * 7), " 000401\n") << "the newest entry is the bad PC";

    sub_cpu.pc = 0x005000;
    testing::internal::CaptureStderr();
    sys_run_until(master_clock + 20);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the report is made once per process";
    // The ring outlives power-on, so it has to be switched off here or later tests would run in
    // debug mode.
    debug_ring_enable(false);
    EXPECT_EQ(debug_ring.pcs, nullptr);
}

}  // namespace
