; testdata/disc/fm_tone.asm — the Z80 program of the FM tone scene. The main
; CPU copies it into Z80 RAM and releases the Z80's reset; it writes the FM
; register table below to the chip's first bank, waiting for the busy flag
; before each access, then idles. The table makes channel 1 a plain sine:
; algorithm 7 (every operator to the output), only operator 4 audible,
; multiplier 1, block 6, F-number 1230: 1230 x 2^5 x (M / 1008) / 2^20 Hz,
; about 1999.5 Hz at the master clock M = 53,693,175 Hz.
        org 0
        di
        ld sp, 0x2000
        ld hl, table
next:   ld a, (hl)          ; register, or 0xFF at the end
        cp 0xFF
        jr z, done
        inc hl
        call wait
        ld (0x4000), a      ; register address, first bank
        ld a, (hl)
        inc hl
        call wait
        ld (0x4001), a      ; register data
        jr next
done:   jr done

wait:   push af
busy:   ld a, (0x4000)      ; status: bit 7 busy
        rlca
        jr c, busy
        pop af
        ret

table:  db 0x22, 0x00       ; LFO off
        db 0x27, 0x00       ; channel 3 in normal mode, timers off
        db 0x2B, 0x00       ; DAC off: channel 6 is FM
        db 0x28, 0x00       ; channel 1 keyed off
        db 0x30, 0x01, 0x34, 0x01, 0x38, 0x01, 0x3C, 0x01   ; detune 0, multiplier 1
        db 0x40, 0x7F, 0x44, 0x7F, 0x48, 0x7F, 0x4C, 0x00   ; total level: operator 4 only
        db 0x50, 0x1F, 0x54, 0x1F, 0x58, 0x1F, 0x5C, 0x1F   ; fastest attack
        db 0x60, 0x00, 0x64, 0x00, 0x68, 0x00, 0x6C, 0x00   ; no decay
        db 0x70, 0x00, 0x74, 0x00, 0x78, 0x00, 0x7C, 0x00
        db 0x80, 0x0F, 0x84, 0x0F, 0x88, 0x0F, 0x8C, 0x0F   ; sustain at full level
        db 0x90, 0x00, 0x94, 0x00, 0x98, 0x00, 0x9C, 0x00   ; no SSG envelope
        db 0xA4, 0x34       ; block 6, F-number bits 10-8 (1230 = 0x4CE); the high byte goes first
        db 0xA0, 0xCE       ; F-number bits 7-0
        db 0xB0, 0x07       ; feedback 0, algorithm 7
        db 0xB4, 0xC0       ; both speakers
        db 0x28, 0xF0       ; key on, all four operators of channel 1
        db 0xFF
