| testdata/disc/sp_movie.s — the system program of the movie test disc
| (build/testdisc/ckt_movie.iso), whose root holds an opening stream and two
| program modules as the game's disc does. Loaded at PRG-RAM 0x6000 beside the
| test disc's own initial program (ip.s, plain screen), whose per-frame
| request it answers as sp.s does.
|
| The main routine reads, through the CD BIOS, one sector at a time at the
| drive's pace:
|   1. OPN.STM whole, then waits 30 frames with the drive paused at its end;
|   2. TITLEM.MMD, then waits 60 frames;
|   3. R11A__.MMD, then idles.
| Status word 2 counts the steps begun (1 to 3) and status word 1 turns 1
| when all three files were read (2 when one was missing).


        .include "sp_module.inc"

        .equ    DIRECTORY,  0x020000        | PRG-RAM: the root directory's first sector
        .equ    SECTOR_BUF, 0x021000        | PRG-RAM: every file sector lands here

        sp_module "CKTEST MOVIE"

sp_init:
        clr.w   GA_STATUS0
        clr.w   GA_STATUS1
        clr.w   GA_STATUS2
        rts

        sp_frame_answer

sp_main:
        jsr     WAIT_VBLANK
        moveq   #16, %d0                    | primary volume descriptor
        lea     DIRECTORY, %a0
        bsr     read_one
        move.l  DIRECTORY + 156 + 6, %d0    | root directory record: big-endian LBA
        lea     DIRECTORY, %a0
        bsr     read_one

        lea     opening_name(%pc), %a2
        bsr     read_file
        bne.s   failed
        moveq   #30, %d7
        bsr     wait_frames
        lea     title_name(%pc), %a2
        bsr     read_file
        bne.s   failed
        moveq   #60, %d7
        bsr     wait_frames
        lea     level_name(%pc), %a2
        bsr     read_file
        bne.s   failed
        move.w  #1, GA_STATUS1
idle:   jsr     WAIT_VBLANK
        bra.s   idle
failed: move.w  #2, GA_STATUS1
        bra.s   idle

wait_frames:
1:      jsr     WAIT_VBLANK
        subq.w  #1, %d7
        bne.s   1b
        rts

| Finds the file named at a2 (a length byte, then the name with ";1") in the
| root directory and reads it whole. Z set when it was found and read.
read_file:
        addq.w  #1, GA_STATUS2
        lea     DIRECTORY, %a1
1:      moveq   #0, %d2
        move.b  (%a1), %d2                  | record length; 0 ends the sector
        beq.s   9f
        moveq   #0, %d3
        move.b  (%a2), %d3
        cmp.b   32(%a1), %d3
        bne.s   3f
        lea     33(%a1), %a3
        lea     1(%a2), %a4
        subq.w  #1, %d3
2:      cmpm.b  (%a3)+, (%a4)+
        dbne    %d3, 2b
        beq.s   4f
3:      add.w   %d2, %a1
        bra.s   1b
4:      move.l  6(%a1), %d0                 | big-endian LBA
        move.l  14(%a1), %d1                | big-endian size in bytes
        add.l   #2047, %d1
        moveq   #11, %d2
        lsr.l   %d2, %d1                    | sectors
        lea     SECTOR_BUF, %a0
        bsr     read_sectors
        moveq   #0, %d0                     | Z: read
        rts
9:      moveq   #1, %d0                     | not Z: missing
        rts

read_one:
        moveq   #1, %d1
| Reads d1 sectors from LBA d0, every one into the buffer at a0: one read
| command, then each sector waited for, decoded and transferred.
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
1:      move.w  #0x8A, %d0                  | sector waiting? carry when not
        jsr     CDBIOS
        bcs.s   1b
        move.w  #0x8B, %d0                  | decode it
        jsr     CDBIOS
        move.l  (%sp), %a0                  | the same buffer for every sector
        lea     sector_header(%pc), %a1
        move.w  #0x8C, %d0                  | transfer: data to a0, header to a1
        jsr     CDBIOS
        move.w  #0x8D, %d0                  | end of transfer
        jsr     CDBIOS
        subq.l  #1, %d2
        bne.s   1b
        addq.l  #4, %sp
        movem.l (%sp)+, %d0-%d2/%a0-%a1
        rts

read_params:
        .long   0, 0                        | LBA, count
sector_header:
        .long   0

opening_name:
        .byte   9
        .ascii  "OPN.STM;1"
title_name:
        .byte   12
        .ascii  "TITLEM.MMD;1"
level_name:
        .byte   12
        .ascii  "R11A__.MMD;1"
        .align  2
