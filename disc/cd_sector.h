// disc/cd_sector.h — CD-ROM sector framing: sync, EDC and the P/Q error-correction codes.
#pragma once
#include <cstddef>
#include <cstdint>

extern const uint8_t cd_sync_pattern[12];
uint32_t cd_edc_compute(const uint8_t* data, size_t len);           // the sector's 32-bit EDC
void cd_ecc_generate(uint8_t* sector2352);                          // writes P (2076..) and Q (2248..) parity
void cd_build_mode1_sector(int32_t lba, const uint8_t* user2048, uint8_t* out2352);  // sync, header, EDC, ECC
