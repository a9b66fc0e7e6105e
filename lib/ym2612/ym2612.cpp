// lib/ym2612/ym2612.cpp — the chip object over its host interface, and the
// interface's default behaviour.
#include "ym2612_internal.h"

namespace opn2 {

void opn2_interface::sync_mode_write(uint8_t data) {
    if (engine) engine->engine_mode_write(data);
}
void opn2_interface::sync_check_interrupts() {
    if (engine) engine->engine_check_interrupts();
}
void opn2_interface::set_timer(uint32_t tnum, int32_t duration_in_clocks) {}
void opn2_interface::set_busy_end(uint32_t clocks) {}
bool opn2_interface::is_busy() { return false; }
void opn2_interface::update_irq(bool asserted) {}
uint8_t opn2_interface::external_read(uint32_t type, uint32_t address) { return 0; }
void opn2_interface::external_write(uint32_t type, uint32_t address, uint8_t data) {}

ym2612::ym2612(opn2_interface& host) : intf(host), chip(new ym2612_chip_state) {
    intf.engine = this;
    chip_reset(*chip);
}

ym2612::~ym2612() {
    if (intf.engine == this) intf.engine = nullptr;
    delete chip;
}

void ym2612::reset() {
    // Timers the host still runs are left to expire: with the load bits
    // clear an expiry sets no flag and asks for no new period.
    bool irq = chip->irq != 0;
    chip_reset(*chip);
    if (irq) intf.update_irq(false);
}

uint8_t ym2612::read_status() {
    return (uint8_t)((chip->status & 3) | (intf.is_busy() ? 0x80 : 0));
}

void ym2612::write(uint32_t port, uint8_t data) {
    uint16_t bank = (port & 2) ? 0x100 : 0;
    if ((port & 1) == 0) {
        chip->address = bank | data;
        return;
    }
    // The data port names the bank; the address comes from the last address write.
    chip_write_register(*chip, intf, bank | (chip->address & 0xFF), data);
    intf.set_busy_end(busy_clocks);
}

void ym2612::generate(ym2612_output* out, uint32_t count) { chip_generate(*chip, out, count); }

void ym2612::save_state(std::vector<uint8_t>& out) const { chip_save(*chip, out); }

bool ym2612::restore_state(const std::vector<uint8_t>& in) { return chip_restore(*chip, in); }

void ym2612::engine_timer_expired(uint32_t tnum) { chip_timer_expired(*chip, intf, tnum); }

void ym2612::engine_check_interrupts() { chip_check_interrupts(*chip, intf); }

void ym2612::engine_mode_write(uint8_t data) { chip_mode_write(*chip, intf, data); }

} // namespace opn2
