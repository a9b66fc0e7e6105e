// tests/console/recording_devices.h — every device the core drives, reduced to
// a log of the calls the scheduler and the buses make.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct device_event {
    std::string name;
    uint64_t arg;
    uint64_t clock;     // master_clock at the call
};

struct device_recorder {
    std::vector<device_event> log;
    bool log_sub_devices;             // asic_run and cd_tick are frequent: opt in
    int irq_level_line;               // vdp_irq_level gives 6 after this line is rendered
    int last_rendered;
    uint64_t asic_cycles, cd_cycles;  // totals given to asic_run and cd_tick
    uint32_t asic_calls, largest_asic_step;
    void (*on_asic_run)(uint32_t sub_cycles);
};

extern device_recorder devices;
void devices_clear();
std::vector<device_event> devices_named(const char* name);
