| testdata/disc/sp.s — the test disc's system program for the sub CPU.
| Loaded at PRG-RAM 0x6000. Its interrupt routine runs on each level-2
| interrupt (the main CPU's request, one per frame) and answers the number in
| communication word 0 with 2n + 1 in status word 0, whatever scene runs.
|
| The main routine runs the sub CPU's part of the scene that the main CPU
| names in communication word 1 (see ip.s for the list), then reports in
| status words 1-3 and idles:
|   status 1: 0 while working, 1 done and right, 2 failed, 3 the CD BIOS
|             reported a sector that the drive could not read
|   status 2, 3: what the scene wants the main CPU (and the tests) to see.
| Scenes that need word RAM wait until the main CPU hands it over (DMNA) and
| give it back (RET) before reporting.

        .include "sp_module.inc"

        .equ    GA_MEMMODE, 0xFF8003        | byte: bit 1 DMNA, bit 0 RET
        .equ    GA_CMD1,    0xFF8012        | the scene number, from the main CPU
        .equ    GA_STATUS3, 0xFF8026
        .equ    BURAM,      0x5F16          | backup-RAM BIOS, call code in D0

        .equ    WORD_RAM,   0x080000        | 2M word RAM while the sub CPU owns it
        .equ    SECTOR_BUF, 0x020000        | PRG-RAM scratch: a directory sector, save data
        .equ    FILE_PRG,   0x010000        | PRG-RAM copy of DATA.BIN
        .equ    FILE_WORD,  WORD_RAM        | word-RAM copy of DATA.BIN

        .equ    SCENE_COUNT, 10

        sp_module "CKTEST SP   "

sp_init:
        clr.w   GA_STATUS0
        clr.w   GA_STATUS1
        clr.w   GA_STATUS2
        clr.w   GA_STATUS3
        rts

        sp_frame_answer

sp_main:
        jsr     WAIT_VBLANK                 | the scene number is written before the first request
        move.w  GA_CMD1, %d0
        cmp.w   #SCENE_COUNT, %d0
        bhs.s   idle
        add.w   %d0, %d0
        move.w  scene_table(%pc, %d0.w), %d0
        jsr     scene_table(%pc, %d0.w)
idle:   jsr     WAIT_VBLANK
        bra.s   idle

scene_table:
        .word   scene_none - scene_table    | 0 the plain screen
        .word   scene_done - scene_table    | 1 PSG tone: the main CPU's alone
        .word   scene_pcm - scene_table     | 2 PCM tone
        .word   scene_done - scene_table    | 3 FM tone: the Z80's alone
        .word   scene_pcm - scene_table     | 4 all three tones
        .word   scene_cd - scene_table      | 5 CD read
        .word   scene_asic - scene_table    | 6 graphics ASIC
        .word   scene_bram - scene_table    | 7 backup RAM
        .word   scene_cdda - scene_table    | 8 CD audio
        .word   scene_none - scene_table    | 9 code in word RAM: the main CPU's alone, it ends the scene

scene_none:
        rts

scene_done:
        move.w  #1, GA_STATUS1
        rts

scene_failed:
        move.w  #2, GA_STATUS1
        rts

| Waits until the main CPU has handed word RAM over (RET reads 0).
wait_word_ram:
        btst    #0, GA_MEMMODE
        bne.s   wait_word_ram
        rts

| Gives word RAM back to the main CPU.
return_word_ram:
        move.b  #0x01, GA_MEMMODE
        rts

|------------------------------------------------------------------------------
| PCM tone: channel 1 loops a 64-sample square wave at one wave-RAM sample per
| output sample, 12,500,000 / 384 / 64 Hz, about 508.6 Hz. Samples are sign
| and magnitude (bit 7 set = positive); 0xFF marks the loop's end.

        .equ    PCM_ENV,    0xFF0001        | register 0 of the selected channel
        .equ    PCM_PAN,    0xFF0003        | 1
        .equ    PCM_FD_LO,  0xFF0005        | 2: step per output sample, 5.11 fixed point
        .equ    PCM_FD_HI,  0xFF0007        | 3
        .equ    PCM_LS_LO,  0xFF0009        | 4: loop start
        .equ    PCM_LS_HI,  0xFF000B        | 5
        .equ    PCM_ST,     0xFF000D        | 6: start address high byte
        .equ    PCM_CTRL,   0xFF000F        | 7: bit 7 sound on, bit 6 select channel, else wave bank
        .equ    PCM_OFF,    0xFF0011        | 8: bit k set = channel k silent
        .equ    PCM_WAVE,   0xFF2001        | wave RAM window, one byte every other address

scene_pcm:
        move.b  #0x00, PCM_CTRL             | sound off, wave bank 0 in the window
        lea     PCM_WAVE, %a0
        moveq   #32 - 1, %d0
1:      move.b  #0xC0, (%a0)                | +64
        addq.l  #2, %a0
        dbra    %d0, 1b
        moveq   #32 - 1, %d0
1:      move.b  #0x40, (%a0)                | -64
        addq.l  #2, %a0
        dbra    %d0, 1b
        move.b  #0xFF, (%a0)                | back to the loop start

        move.b  #0xC0, PCM_CTRL             | sound on, registers address channel 1
        move.b  #0xFF, PCM_ENV
        move.b  #0xFF, PCM_PAN              | full volume both sides
        move.b  #0x00, PCM_FD_LO
        move.b  #0x08, PCM_FD_HI            | step 1.0
        move.b  #0x00, PCM_LS_LO
        move.b  #0x00, PCM_LS_HI
        move.b  #0x00, PCM_ST
        move.b  #0xFE, PCM_OFF              | channel 1 on, the others silent
        bra     scene_done

|------------------------------------------------------------------------------
| CD read: finds DATA.BIN in the disc's root directory (primary volume
| descriptor at LBA 16, then the root directory's first sector) and reads it
| through the CD BIOS twice, into PRG-RAM at 0x10000 and into word RAM at its
| start, where the main CPU checks both copies. Status 2 = the file's LBA,
| status 3 = its size in sectors. A sector that the decode call reports as
| unreadable (D1 not 0) ends the scene with status 1 = 3, whatever else.

scene_cd:
        lea     bad_sectors(%pc), %a0
        clr.w   (%a0)
        bsr     wait_word_ram
        moveq   #16, %d0
        moveq   #1, %d1
        lea     SECTOR_BUF, %a0
        bsr     read_sectors
        move.l  SECTOR_BUF + 156 + 6, %d0   | root directory record: big-endian LBA
        moveq   #1, %d1
        lea     SECTOR_BUF, %a0
        bsr     read_sectors

        lea     SECTOR_BUF, %a1
find_file:
        moveq   #0, %d2
        move.b  (%a1), %d2                  | record length; 0 ends the sector
        beq     cd_failed
        cmp.b   #data_name_end - data_name, 32(%a1)
        bne.s   2f
        lea     33(%a1), %a2
        lea     data_name(%pc), %a3
        moveq   #data_name_end - data_name - 1, %d3
1:      cmpm.b  (%a2)+, (%a3)+
        dbne    %d3, 1b
        beq.s   found_file
2:      add.w   %d2, %a1
        bra.s   find_file

found_file:
        move.l  6(%a1), %d4                 | big-endian LBA
        move.l  14(%a1), %d5                | big-endian size in bytes
        add.l   #2047, %d5
        moveq   #11, %d0
        lsr.l   %d0, %d5                    | sectors
        move.w  %d4, GA_STATUS2
        move.w  %d5, GA_STATUS3

        move.l  %d4, %d0
        move.l  %d5, %d1
        lea     FILE_PRG, %a0
        bsr     read_sectors
        move.l  %d4, %d0
        move.l  %d5, %d1
        lea     FILE_WORD, %a0
        bsr     read_sectors
        bsr     return_word_ram
        bsr.s   cd_read_errors
        bra     scene_done

cd_failed:
        bsr     return_word_ram
        bsr.s   cd_read_errors
        bra     scene_failed

| Ends the scene with status 1 = 3 (returning past the caller) when a sector
| was reported bad.
cd_read_errors:
        lea     bad_sectors(%pc), %a0
        tst.w   (%a0)
        bne.s   1f
        rts
1:      addq.l  #4, %sp
        move.w  #3, GA_STATUS1
        rts

data_name:
        .ascii  "DATA.BIN;1"
data_name_end:
        .align  2

| Reads d1 sectors from LBA d0 to a0 on: one read command, then each sector
| waited for, decoded and transferred (the transfer advances a0 by 2048).
read_sectors:
        movem.l %d0-%d2/%a0-%a1, -(%sp)
        lea     read_params(%pc), %a1
        move.l  %d0, (%a1)
        move.l  %d1, 4(%a1)
        move.l  %d1, %d2
        move.l  %a0, -(%sp)
        move.l  %a1, %a0
        move.w  #0x20, %d0                  | read a count of sectors from (a0)
        jsr     CDBIOS
        move.l  (%sp)+, %a0
1:      move.w  #0x8A, %d0                  | sector waiting? carry when not
        jsr     CDBIOS
        bcs.s   1b
        move.w  #0x8B, %d0                  | decode it; d1 = its error status
        jsr     CDBIOS
        tst.l   %d1
        beq.s   2f
        lea     bad_sectors(%pc), %a1
        addq.w  #1, (%a1)
2:      lea     sector_header(%pc), %a1
        move.w  #0x8C, %d0                  | transfer: data to a0, header to a1
        jsr     CDBIOS
        move.w  #0x8D, %d0                  | end of transfer
        jsr     CDBIOS
        subq.l  #1, %d2
        bne.s   1b
        movem.l (%sp)+, %d0-%d2/%a0-%a1
        rts

read_params:
        .long   0, 0                        | LBA, count
sector_header:
        .long   0
bad_sectors:
        .word   0                           | sectors the decode call reported unreadable

|------------------------------------------------------------------------------
| CD audio: plays track 2 once (on ckt.cue, a 441 Hz square wave) and waits,
| at most 60 frames, for the drive to report that it plays. Status 3 = the
| drive status word seen last (0x0100 while playing).

scene_cdda:
        lea     track_two(%pc), %a0
        move.w  #0x12, %d0                  | play a track once
        jsr     CDBIOS
        moveq   #60 - 1, %d6
1:      jsr     WAIT_VBLANK
        move.w  #0x81, %d0                  | drive status into 0x5E80
        jsr     CDBIOS
        move.w  0x5E80, %d1
        move.w  %d1, GA_STATUS3
        cmp.w   #0x0100, %d1
        dbeq    %d6, 1b
        bne     scene_failed
        move.w  track_two(%pc), GA_STATUS2
        bra     scene_done

track_two:
        .word   2

|------------------------------------------------------------------------------
| Graphics ASIC: draws a 64 x 64 pixel image rotated by a quarter turn into
| word RAM at 0x10000 (cells stored column by column, 8 cells high: the order
| of VDP tiles when the main CPU lays them out column by column).
|
| Stamp 1 (16 x 16 dots) has four solid 8 x 8 cells, stored column by column:
| top left colour 1, bottom left 2, top right 3, bottom right 4. The 256 x 256
| dot map is stamp 1 everywhere, repeated, so map pixel (x, y) has colour
| 1 + 2 * ((x >> 3) & 1) + ((y >> 3) & 1). Line L of the image traces the map
| from (L, 255) upwards one pixel per step: image pixel (p, L) = map pixel
| (L, 255 - p).

        .equ    ASIC_MODE,  0xFF8058        | bit 15 busy; bit 0 repeat, 1 32-dot stamps, 2 big map
        .equ    ASIC_MAP,   0xFF805A        | stamp map address / 4
        .equ    ASIC_VCELLS, 0xFF805C       | image height in cells - 1
        .equ    ASIC_IMAGE, 0xFF805E        | image buffer address / 4
        .equ    ASIC_OFFSET, 0xFF8060
        .equ    ASIC_H,     0xFF8062
        .equ    ASIC_V,     0xFF8064
        .equ    ASIC_TRACE, 0xFF8066        | trace table address / 4; the write starts

        .equ    STAMP_DATA, WORD_RAM + 0x0000   | stamp n at n * 128
        .equ    STAMP_MAP,  WORD_RAM + 0x20000
        .equ    IMAGE,      WORD_RAM + 0x10000
        .equ    TRACE,      WORD_RAM + 0x30000

scene_asic:
        bsr     wait_word_ram
        lea     STAMP_DATA + 128, %a0       | stamp 1: cells 0-3 in colours 1, 2, 3, 4
        move.l  #0x11111111, %d0
        moveq   #4 - 1, %d1
1:      moveq   #8 - 1, %d2
2:      move.l  %d0, (%a0)+
        dbra    %d2, 2b
        add.l   #0x11111111, %d0
        dbra    %d1, 1b

        lea     STAMP_MAP, %a0              | 16 x 16 entries: stamp 1, no rotation or flip
        move.w  #16 * 16 - 1, %d1
1:      move.w  #0x0001, (%a0)+
        dbra    %d1, 1b

        lea     TRACE, %a0                  | 64 lines: start (L, 255), step (0, -1)
        moveq   #0, %d0
        moveq   #64 - 1, %d1
1:      move.w  %d0, (%a0)+                 | X start, 3 fractional bits
        move.w  #255 << 3, (%a0)+           | Y start
        move.w  #0, (%a0)+                  | dX, 11 fractional bits
        move.w  #-1 << 11, (%a0)+           | dY
        addq.w  #1 << 3, %d0
        dbra    %d1, 1b

        move.w  #0x0001, ASIC_MODE          | repeat, 16-dot stamps, 256-dot map
        move.w  #(STAMP_MAP - WORD_RAM) / 4, ASIC_MAP
        move.w  #8 - 1, ASIC_VCELLS
        move.w  #(IMAGE - WORD_RAM) / 4, ASIC_IMAGE
        move.w  #0, ASIC_OFFSET
        move.w  #64, ASIC_H
        move.w  #64, ASIC_V
        move.w  #(TRACE - WORD_RAM) / 4, ASIC_TRACE
1:      btst    #7, ASIC_MODE               | busy (bit 15)
        bne.s   1b
        bsr     return_word_ram
        bra     scene_done

|------------------------------------------------------------------------------
| Backup RAM: reads the file CKTEST_SAVE (64 bytes: "RUNS", a run counter,
| then bytes 6-63 holding their own offsets), counts one more run (the first
| run, without the file, counts 1), writes it back, reads it back and compares,
| and finds it in the directory. Status 2 = the counter written, status 3 =
| the number of files in the store.

        .equ    SAVE_DATA,  SECTOR_BUF              | what is written
        .equ    SAVE_BACK,  SECTOR_BUF + 0x100      | what is read back
        .equ    DIRECTORY,  SECTOR_BUF + 0x200      | directory entries, 14 bytes each
        .equ    DIR_WANTED, 8

scene_bram:
        moveq   #0, %d0                     | init
        lea     SAVE_BACK, %a1
        jsr     BURAM
        bcs     scene_failed

        moveq   #0, %d6                     | the counter: 0 when there is no file yet
        moveq   #3, %d0                     | read
        lea     save_header(%pc), %a0
        lea     SAVE_BACK, %a1
        jsr     BURAM
        bcs.s   1f
        move.w  SAVE_BACK + 4, %d6
1:      addq.w  #1, %d6

        lea     SAVE_DATA, %a0              | build the data
        move.l  #0x52554E53, (%a0)+         | "RUNS"
        move.w  %d6, (%a0)+
        moveq   #6, %d0
1:      move.b  %d0, (%a0)+
        addq.b  #1, %d0
        cmp.b   #64, %d0
        bne.s   1b

        moveq   #4, %d0                     | write
        lea     save_header(%pc), %a0
        lea     SAVE_DATA, %a1
        jsr     BURAM
        bcs     scene_failed

        lea     SAVE_BACK, %a0              | forget what was there, then read back
        moveq   #64 / 4 - 1, %d0
1:      clr.l   (%a0)+
        dbra    %d0, 1b
        moveq   #3, %d0
        lea     save_header(%pc), %a0
        lea     SAVE_BACK, %a1
        jsr     BURAM
        bcs     scene_failed
        lea     SAVE_DATA, %a0
        lea     SAVE_BACK, %a1
        moveq   #64 - 1, %d0
1:      cmpm.b  (%a0)+, (%a1)+
        dbne    %d0, 1b
        bne     scene_failed

        moveq   #7, %d0                     | directory from file 0 on
        move.l  #DIR_WANTED, %d1
        lea     DIRECTORY, %a0
        jsr     BURAM
        moveq   #1, %d0                     | status: d1 = files
        jsr     BURAM
        move.w  %d1, %d7
        cmp.w   #DIR_WANTED, %d7
        bls.s   1f
        moveq   #DIR_WANTED, %d7
1:      subq.w  #1, %d7                     | look at the entries written
        bmi     scene_failed
        lea     DIRECTORY, %a1
2:      move.l  %a1, %a2
        lea     save_header(%pc), %a3
        moveq   #12 - 1, %d0                | name and mode
3:      cmpm.b  (%a2)+, (%a3)+
        dbne    %d0, 3b
        bne.s   4f
        cmp.w   #1, (%a2)                   | one block
        beq.s   5f
4:      lea     14(%a1), %a1
        dbra    %d7, 2b
        bra     scene_failed

5:      move.w  %d6, GA_STATUS2
        move.w  %d1, GA_STATUS3
        bra     scene_done

save_header:
        .ascii  "CKTEST_SAVE"               | 11 bytes, no terminator
        .byte   0                           | mode 0: 64 bytes per block
        .word   1                           | blocks
