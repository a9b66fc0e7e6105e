| testdata/disc/ip.s — the test disc's initial program for the main CPU.
| Loaded at 0xFF0000 by the boot. It draws a recognisable screen (a checker
| plane, a red band in front of it, a yellow sprite and a status tile), moves
| the sprite with the pad, and each frame hands the sub CPU a number through
| the communication words, checking the answer it gave for the previous one.
|
| Screen: H40, plane A at 0xC000, plane B at 0xE000, sprites at 0xD800,
| horizontal scroll at 0xFC00. Colours of palette 0: 1 red, 2 green, 3 blue,
| 4 white, 5 yellow. Status tile at plane A cell (2, 2): white when the sub
| CPU's answers are right, red when one was wrong.

        .equ    VDP_DATA,   0xC00000
        .equ    VDP_CTRL,   0xC00004
        .equ    PAD_DATA,   0xA10003
        .equ    PAD_CTRL,   0xA10009
        .equ    GA_SUBINT,  0xA12000
        .equ    GA_CMD0,    0xA12010
        .equ    GA_STATUS0, 0xA12020
        .equ    VINT_ENTRY, 0xFFFD06        | level-6 jump-table entry of the BIOS image

        .equ    frame_count, 0xFFF000       | long, counted by the V interrupt
        .equ    sprite_x,    0xFFF004       | word, screen pixels
        .equ    sprite_y,    0xFFF006
        .equ    sent,        0xFFF008       | word, last number given to the sub CPU
        .equ    errors,      0xFFF00A       | word, wrong answers seen
        .equ    answers,     0xFFF00C       | word, right answers seen

        .text
        .globl  _start
_start:
        move.w  #0x2700, %sr
        lea     VDP_CTRL, %a5
        lea     VDP_DATA, %a4

        lea     vdp_registers(%pc), %a0
        moveq   #vdp_register_count - 1, %d0
1:      move.w  (%a0)+, (%a5)
        dbra    %d0, 1b

        | palette 0
        move.l  #0xC0000000, (%a5)
        lea     palette(%pc), %a0
        moveq   #16 - 1, %d0
1:      move.w  (%a0)+, (%a4)
        dbra    %d0, 1b

        | clear VRAM
        move.l  #0x40000000, (%a5)
        move.w  #0x8000 - 1, %d0
        moveq   #0, %d1
1:      move.w  %d1, (%a4)
        dbra    %d0, 1b

        | tiles 1-7 from the table (tile 0 stays transparent)
        move.l  #0x40200000, (%a5)
        lea     tiles(%pc), %a0
        move.w  #7 * 8 - 1, %d0
1:      move.l  (%a0)+, (%a4)
        dbra    %d0, 1b

        | plane B: checker everywhere (64 x 32 cells)
        move.l  #0x60000003, (%a5)
        move.w  #64 * 32 - 1, %d0
1:      move.w  #0x0002, (%a4)
        dbra    %d0, 1b

        | plane A: a red band over rows 10 and 11, in front of the sprite
        move.l  #0x45000003, (%a5)          | 0xC000 + 10 * 128
        move.w  #64 * 2 - 1, %d0
1:      move.w  #0x8001, (%a4)
        dbra    %d0, 1b

        clr.l   frame_count
        move.w  #160 - 8, sprite_x
        move.w  #40, sprite_y
        clr.w   sent
        clr.w   errors
        clr.w   answers
        bsr     write_sprite

        | the V interrupt counts frames
        move.w  #0x4EF9, VINT_ENTRY
        move.l  #vint, VINT_ENTRY + 2

        move.b  #0x40, PAD_CTRL             | TH is an output
        move.b  #0x40, PAD_DATA

        move.w  #0x8174, (%a5)              | display on, V interrupt on, DMA on
        move.w  #0x2000, %sr

main_loop:
        move.l  frame_count, %d0
1:      cmp.l   frame_count, %d0
        beq.s   1b

        bsr     read_pad                    | d0 = pressed buttons, 1 = pressed
        btst    #2, %d0
        beq.s   1f
        subq.w  #1, sprite_x
1:      btst    #3, %d0
        beq.s   1f
        addq.w  #1, sprite_x
1:      btst    #0, %d0
        beq.s   1f
        subq.w  #1, sprite_y
1:      btst    #1, %d0
        beq.s   1f
        addq.w  #1, sprite_y
1:      bsr     write_sprite

        | The sub CPU answers 2n + 1 for the number n it was given last frame.
        move.w  GA_STATUS0, %d1
        move.w  sent, %d2
        add.w   %d2, %d2
        addq.w  #1, %d2
        cmp.w   %d1, %d2
        beq.s   1f
        addq.w  #1, errors
        bra.s   2f
1:      addq.w  #1, answers
2:      move.w  errors, %d1
        beq.s   1f
        move.w  #0x8001, %d3                | a wrong answer was seen: red
        cmp.w   #2, %d1                     | the first two frames have no answer yet
        bgt.s   2f
1:      move.w  #0x8003, %d3                | white
2:      move.l  #0x41040003, (%a5)          | plane A cell (2, 2): 0xC000 + 2 * 128 + 2 * 2
        move.w  %d3, (%a4)

        addq.w  #1, sent
        move.w  sent, GA_CMD0
        move.b  #0x01, GA_SUBINT            | level 2 on the sub CPU
        bra     main_loop

| d0 <- buttons pressed: bit 0 up, 1 down, 2 left, 3 right, 4 B, 5 C, 6 A, 7 start
read_pad:
        move.b  #0x40, PAD_DATA
        nop
        nop
        move.b  PAD_DATA, %d0               | TH high: C B R L D U
        move.b  #0x00, PAD_DATA
        nop
        nop
        move.b  PAD_DATA, %d1               | TH low: start A 0 0 D U
        move.b  #0x40, PAD_DATA
        and.w   #0x3F, %d0
        and.w   #0x30, %d1
        lsl.w   #2, %d1
        or.w    %d1, %d0
        not.b   %d0
        and.w   #0xFF, %d0
        rts

| The sprite table entry 0: a 2 x 2 cell sprite of tiles 4-7 (yellow).
write_sprite:
        move.l  #0x58000003, (%a5)          | VRAM 0xD800
        move.w  sprite_y, %d0
        add.w   #128, %d0
        move.w  %d0, (%a4)
        move.w  #0x0500, (%a4)              | 2 x 2 cells, no link
        move.w  #0x0004, (%a4)              | tile 4, palette 0, behind the band
        move.w  sprite_x, %d0
        add.w   #128, %d0
        move.w  %d0, (%a4)
        rts

vint:
        addq.l  #1, frame_count
        rte

        .align  2
vdp_registers:
        .word   0x8004, 0x8134, 0x8230, 0x832C, 0x8407, 0x856C, 0x8600, 0x8700
        .word   0x8A00, 0x8B00, 0x8C81, 0x8D3F, 0x8E00, 0x8F02, 0x9001, 0x9100, 0x9200
        .equ    vdp_register_count, (. - vdp_registers) / 2

palette:
        .word   0x0000, 0x000E, 0x00E0, 0x0E00, 0x0EEE, 0x00EE, 0x0000, 0x0000
        .word   0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000

tiles:
        | tile 1: red
        .rept 8
        .long   0x11111111
        .endr
        | tile 2: green and blue checker, 4 x 4 pixel squares
        .rept 4
        .long   0x22223333
        .endr
        .rept 4
        .long   0x33332222
        .endr
        | tile 3: white
        .rept 8
        .long   0x44444444
        .endr
        | tiles 4-7: yellow, the four cells of the 2 x 2 sprite
        .rept 32
        .long   0x55555555
        .endr
