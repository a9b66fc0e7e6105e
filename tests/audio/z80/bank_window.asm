; Selects bank 0x1FF (68000 0xFF8000-0xFFFFFF, the top of work RAM) with nine
; writes of bit 0 = 1, copies the byte at 68000 0xFF8010 to Z80 RAM 0x1000,
; writes 0x5A to 68000 0xFF8011 and sets the done flag at 0x1001.
        org 0
        di
        ld sp, 0x2000
        ld hl, 0x6000
        ld b, 9
        ld a, 1
bank:   ld (hl), a
        djnz bank
        ld a, (0x8010)
        ld (0x1000), a
        ld a, 0x5A
        ld (0x8011), a
        ld a, 1
        ld (0x1001), a
done:   jr done
