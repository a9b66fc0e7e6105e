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
|
| Scenes. The byte at 0xFFF0FF, which a runner script pokes before the first
| frame (script line "0 W fff0ff 05"), chooses what else the disc does; 0, the
| default, is the plain screen above. Assembled with FIXED_SCENE defined, the
| program runs that scene without reading the byte (a disc of one scene, for
| runs that take no script, such as the windowed program's). The main CPU passes the number to the
| sub CPU in communication word 1; each scene also runs everything above.
|   1 PSG tone: tone 0 at 53,693,175 / 240 / (2 x 112) Hz, about 998.8 Hz
|   2 PCM tone: the sub CPU loops a square wave, about 508.6 Hz (sp.s)
|   3 FM tone: the Z80 plays a sine of about 1999.5 Hz (fm_tone.asm)
|   4 all three tones together
|   5 CD read: the sub CPU reads DATA.BIN into PRG-RAM and word RAM; the
|     main CPU checks both copies (4096 words counting from 0)
|   6 graphics ASIC: the sub CPU draws a rotated image into word RAM; the
|     main CPU moves it to VRAM by DMA and shows it as 8 x 8 tiles with its
|     top left corner at screen pixel (224, 112)
|   7 backup RAM: the sub CPU counts its runs in a saved file
|   8 CD audio: the sub CPU plays track 2 (on build/testdisc/ckt.cue, a
|     441 Hz square wave; the bare ISO has no track 2 and the scene fails)
|   9 code in word RAM: the main CPU copies a routine into word RAM and calls
|     it every frame; at frame 200 it loads a different routine over it at the
|     same address. Each result is checked against the same sum worked out in
|     work RAM; the scene ends at frame 400 (the recompiled-code build records
|     this scene, so both routines are translated and share their address)
| When the sub CPU reports (status word 1) and holds no word RAM any more, the
| main CPU finishes the scene, copies status words 1-3 to scene_result and
| sets scene_state: 1 passed, 2 failed. The scene tile at plane A cell (4, 2)
| turns green when the scene passed, red when it failed.

        .equ    VDP_DATA,   0xC00000
        .equ    VDP_CTRL,   0xC00004
        .equ    PAD_DATA,   0xA10003
        .equ    PAD_CTRL,   0xA10009
        .equ    GA_SUBINT,  0xA12000
        .equ    GA_MEMMODE, 0xA12003        | byte: bit 1 DMNA, bit 0 RET
        .equ    GA_CMD0,    0xA12010
        .equ    GA_CMD1,    0xA12012
        .equ    GA_STATUS0, 0xA12020
        .equ    GA_STATUS1, 0xA12022
        .equ    PSG_PORT,   0xC00011
        .equ    Z80_RAM,    0xA00000
        .equ    Z80_BUSREQ, 0xA11100
        .equ    Z80_RESET,  0xA11200
        .equ    PRG_WINDOW, 0x020000        | PRG-RAM bank 0 as the main CPU sees it
        .equ    WORD_RAM,   0x200000        | 2M word RAM while the main CPU owns it
        .equ    VINT_ENTRY, 0xFFFD06        | level-6 jump-table entry of the BIOS image

        .equ    frame_count, 0xFFF000       | long, counted by the V interrupt
        .equ    sprite_x,    0xFFF004       | word, screen pixels
        .equ    sprite_y,    0xFFF006
        .equ    sent,        0xFFF008       | word, last number given to the sub CPU
        .equ    errors,      0xFFF00A       | word, wrong answers seen
        .equ    answers,     0xFFF00C       | word, right answers seen
        .equ    scene_state, 0xFFF010       | word: 0 running (or no scene), 1 passed, 2 failed
        .equ    scene_result, 0xFFF012      | 3 words: the sub CPU's status words 1-3 at the end
        .equ    scene,       0xFFF0FF       | byte: the scene, poked by the runner before frame 0

        .equ    SCENE_COUNT, 10

        .equ    wr_routine,  WORD_RAM + 0x30000 | where scene 9 loads its routines
        .equ    wr_errors,   0xFFF018       | word: scene 9's wrong results
        .equ    wr_calls,    0xFFF01A       | word: scene 9's calls of the loaded routine
        .equ    wr_version,  0xFFF01C       | word: 0 the sum routine is loaded, 1 the fold routine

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

        | tiles 1-8 from the table (tile 0 stays transparent)
        move.l  #0x40200000, (%a5)
        lea     tiles(%pc), %a0
        move.w  #8 * 8 - 1, %d0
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

        | The scene: an unknown number runs the plain screen.
        clr.w   scene_state
        clr.l   scene_result
        clr.w   scene_result + 4
        moveq   #0, %d0
.ifdef FIXED_SCENE
        moveq   #FIXED_SCENE, %d0
.else
        move.b  scene, %d0
.endif
        cmp.w   #SCENE_COUNT, %d0
        blo.s   1f
        moveq   #0, %d0
1:      move.b  %d0, scene
        move.w  %d0, GA_CMD1                | read by the sub CPU after the first request
        add.w   %d0, %d0
        lea     scene_start(%pc), %a0
        move.w  (%a0, %d0.w), %d0
        jsr     (%a0, %d0.w)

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

        bsr     scene_poll
        cmp.b   #9, scene
        bne.s   1f
        bsr     word_ram_frame
1:

        addq.w  #1, sent
        move.w  sent, GA_CMD0
        move.b  #0x01, GA_SUBINT            | level 2 on the sub CPU
        bra     main_loop

|------------------------------------------------------------------------------
| Scene start, before the display is on: what the main CPU does first.
scene_start:
        .word   start_nothing - scene_start | 0 plain screen
        .word   psg_tone - scene_start      | 1 PSG tone
        .word   start_nothing - scene_start | 2 PCM tone: the sub CPU's
        .word   fm_tone - scene_start       | 3 FM tone
        .word   all_tones - scene_start     | 4 all three
        .word   give_word_ram - scene_start | 5 CD read
        .word   give_word_ram - scene_start | 6 graphics ASIC
        .word   start_nothing - scene_start | 7 backup RAM
        .word   start_nothing - scene_start | 8 CD audio
        .word   load_sum_routine - scene_start | 9 code in word RAM

| Scene end, once the sub CPU has reported: the main CPU's share.
scene_finish:
        .word   finish_nothing - scene_finish   | 0 (never finishes)
        .word   finish_nothing - scene_finish   | 1 PSG tone
        .word   finish_nothing - scene_finish   | 2 PCM tone
        .word   finish_nothing - scene_finish   | 3 FM tone
        .word   finish_nothing - scene_finish   | 4 all three
        .word   check_cd_file - scene_finish    | 5 CD read
        .word   show_asic_image - scene_finish  | 6 graphics ASIC
        .word   finish_nothing - scene_finish   | 7 backup RAM
        .word   finish_nothing - scene_finish   | 8 CD audio
        .word   finish_nothing - scene_finish   | 9 (ends itself)

start_nothing:
        rts

| Word RAM goes to the sub CPU (2M mode: it answers with RET when done).
give_word_ram:
        move.b  #0x02, GA_MEMMODE           | DMNA
        rts

all_tones:
        bsr.s   psg_tone
        bra.s   fm_tone

| PSG tone 0: period 112 (0x070), attenuation 0. A tone counter starts at 0,
| so the first edge comes after 65,536 PSG samples (about 0.3 s).
psg_tone:
        move.b  #0x80 + (112 & 0x0F), PSG_PORT  | latch tone 0 period, low 4 bits
        move.b  #112 >> 4, PSG_PORT             | high 6 bits
        move.b  #0x90, PSG_PORT                 | tone 0 attenuation 0
        rts

| The Z80 program goes into Z80 RAM while the Z80 is held in reset with its
| bus requested; releasing the reset starts it at 0.
fm_tone:
        move.w  #0x0100, Z80_BUSREQ
        move.w  #0x0000, Z80_RESET
1:      btst    #0, Z80_BUSREQ              | 0 once the bus is ours
        bne.s   1b
        lea     z80_program(%pc), %a0
        lea     Z80_RAM, %a1
        move.w  #z80_program_end - z80_program - 1, %d0
1:      move.b  (%a0)+, (%a1)+
        dbra    %d0, 1b
        move.w  #0x0100, Z80_RESET
        move.w  #0x0000, Z80_BUSREQ
        rts

| Each frame while a scene runs: done when the sub CPU has reported and
| holds no word RAM (RET set).
scene_poll:
        tst.b   scene
        beq.s   1f
        tst.w   scene_state
        bne.s   1f
        move.w  GA_STATUS1, %d0
        beq.s   1f
        btst    #0, GA_MEMMODE
        beq.s   1f
        move.l  GA_STATUS1, scene_result    | status words 1 and 2
        move.w  GA_STATUS1 + 4, scene_result + 4
        moveq   #2, %d1                     | failed unless both sides say right
        cmp.w   #1, %d0
        bne.s   2f
        moveq   #0, %d0
.ifdef FIXED_SCENE
        moveq   #FIXED_SCENE, %d0
.else
        move.b  scene, %d0
.endif
        add.w   %d0, %d0
        lea     scene_finish(%pc), %a0
        move.w  (%a0, %d0.w), %d0
        jsr     (%a0, %d0.w)                | d1 <- 1 right, 2 wrong
2:      bra.s   show_scene_state
1:      rts

| Ends the scene with d1: 1 passed (green tile), 2 failed (red).
show_scene_state:
        move.w  %d1, scene_state
        move.w  #0x8001, %d3                | red
        cmp.w   #1, %d1
        bne.s   3f
        move.w  #0x8008, %d3                | green
3:      move.l  #0x41080003, (%a5)          | plane A cell (4, 2): 0xC000 + 2 * 128 + 4 * 2
        move.w  %d3, (%a4)
        rts

|------------------------------------------------------------------------------
| Scene 9: code in word RAM. Word RAM stays with the main CPU (2M, RET set).
load_sum_routine:
        clr.w   wr_errors
        clr.w   wr_calls
        clr.w   wr_version
        lea     sum_routine(%pc), %a0
        move.w  #(sum_routine_end - sum_routine) / 2 - 1, %d0
        bra.s   copy_routine

load_fold_routine:
        move.w  #1, wr_version
        lea     fold_routine(%pc), %a0
        move.w  #(fold_routine_end - fold_routine) / 2 - 1, %d0
copy_routine:
        lea     wr_routine, %a1
1:      move.w  (%a0)+, (%a1)+
        dbra    %d0, 1b
        rts

| Each frame of scene 9: call the loaded routine on the table, check its
| result, swap the routine at frame 200, end the scene at frame 400.
word_ram_frame:
        tst.w   scene_state
        bne.s   9f
        move.l  frame_count, %d0
        cmp.l   #400, %d0
        blo.s   1f
        moveq   #1, %d1                     | passed unless a result was wrong
        tst.w   wr_errors
        beq.s   2f
        moveq   #2, %d1
2:      bra.s   show_scene_state
1:      cmp.l   #200, %d0
        blo.s   1f
        tst.w   wr_version
        bne.s   1f
        bsr.s   load_fold_routine
1:      lea     sum_table(%pc), %a0
        move.w  frame_count + 2, %d2        | the table's first word changes every frame
        move.w  %d2, (%a0)
        jsr     wr_routine                  | d0 <- the routine's result
        addq.w  #1, wr_calls
        move.w  %d0, %d3
        lea     sum_table(%pc), %a0         | the same work, here in work RAM
        moveq   #0, %d0
        moveq   #16 - 1, %d1
        tst.w   wr_version
        bne.s   3f
2:      add.w   (%a0)+, %d0                 | the sum of the table
        dbra    %d1, 2b
        bra.s   4f
3:      move.w  (%a0)+, %d2                 | the table folded by exclusive or, rotated
        eor.w   %d2, %d0
        rol.w   #1, %d0
        dbra    %d1, 3b
4:      cmp.w   %d0, %d3
        beq.s   9f
        addq.w  #1, wr_errors
9:      rts

| The two routines, position-independent: a0 = 16 words, d0 <- result.
sum_routine:
        moveq   #0, %d0
        moveq   #16 - 1, %d1
1:      add.w   (%a0)+, %d0
        dbra    %d1, 1b
        rts
sum_routine_end:

fold_routine:
        moveq   #0, %d0
        moveq   #16 - 1, %d1
1:      move.w  (%a0)+, %d2
        eor.w   %d2, %d0
        rol.w   #1, %d0
        dbra    %d1, 1b
        rts
fold_routine_end:

        .even
sum_table:
        .word   0, 0x1234, 0x0F0F, 0x8001, 7, 0xFFFF, 0x4000, 0x00FF
        .word   0x5A5A, 3, 0x7777, 0x0100, 0xABCD, 0x1111, 0x2468, 0x9999

finish_nothing:
        moveq   #1, %d1
        rts

| DATA.BIN holds 4096 words counting from 0: check the PRG-RAM copy at 0x10000
| (through the PRG-RAM window) and the word-RAM copy at its start.
check_cd_file:
        moveq   #2, %d1
        lea     PRG_WINDOW + 0x10000, %a0
        bsr.s   check_counting
        bne.s   1f
        lea     WORD_RAM, %a0
        bsr.s   check_counting
        bne.s   1f
        moveq   #1, %d1
1:      rts

| Z set when the 4096 words at a0 count 0, 1, 2, ...
check_counting:
        moveq   #0, %d0
        move.w  #4096 - 1, %d2
1:      cmp.w   (%a0)+, %d0
        bne.s   2f
        addq.w  #1, %d0
        dbra    %d2, 1b
        moveq   #0, %d0                     | Z
2:      rts

| The ASIC's image: 64 cells of 32 bytes at word RAM 0x10000, column by column,
| 8 cells to a column. They become tiles 0x100-0x13F (VRAM 0x2000) by a DMA
| from word RAM, and plane A cell (28 + c, 14 + r) shows tile 0x100 + 8c + r.
show_asic_image:
        | Word RAM answers a DMA one word late: each step writes the word fetched
        | the step before. Starting one word early, with one word more, puts
        | the stale word at 0x1FFE (the unused end of tile 0xFF) and the image
        | exactly at 0x2000.
        move.w  #0x9300 + ((2048 / 2 + 1) & 0xFF), (%a5)
        move.w  #0x9400 + ((2048 / 2 + 1) >> 8), (%a5)
        move.w  #0x9500 + (((WORD_RAM + 0x10000) >> 1) & 0xFF), (%a5)
        move.w  #0x9600 + (((WORD_RAM + 0x10000) >> 9) & 0xFF), (%a5)
        move.w  #0x9700 + (((WORD_RAM + 0x10000) >> 17) & 0x7F), (%a5)
        move.l  #0x5FFE0080, (%a5)          | VRAM write at 0x1FFE by DMA
        move.w  #0x0100, %d0                | tile of cell column 0, row 0
        move.l  #0x47380003, %d2            | VRAM write at 0xC000 + 14 * 128 + 28 * 2
        moveq   #8 - 1, %d1                 | rows
1:      move.l  %d2, (%a5)
        move.w  %d0, %d3
        moveq   #8 - 1, %d4                 | columns
2:      move.w  %d3, (%a4)
        addq.w  #8, %d3
        dbra    %d4, 2b
        addq.w  #1, %d0
        add.l   #128 << 16, %d2             | next row of the plane
        dbra    %d1, 1b
        moveq   #1, %d1
        rts

        .align  2
z80_program:
        .incbin "fm_tone.bin"
z80_program_end:
        .align  2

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
        | tile 8: green, the scene tile when a scene passed
        .rept 8
        .long   0x22222222
        .endr
