| A stand-in for the game's main program where it chooses a level's acts: the
| level-entry test at 0xFF011C and, for each of the seven levels, the three
| act-start calls, with the acts' routines at the game's addresses. Linked at
| 0xFF0000. Each act routine logs its id (level * 16 + act) at LOG; the run
| ends with 0x600D at DONE.
    .equ LEVEL, 0xFF1506
    .equ LOG_COUNT, 0xFF1800
    .equ LOG, 0xFF1802
    .equ DONE, 0xFF1810
    .equ MARK, 0xFF1812

    .org 0
start:
    bra.w   level_entry

    .org 0x11C
level_entry:
    cmpi.b  #0, (LEVEL).l
    beq.w   level0
    move.b  (LEVEL).l, %d0
    cmpi.b  #1, %d0
    beq.w   level1
    cmpi.b  #2, %d0
    beq.w   level2
    cmpi.b  #3, %d0
    beq.w   level3
    cmpi.b  #4, %d0
    beq.w   level4
    cmpi.b  #5, %d0
    beq.w   level5
    cmpi.b  #6, %d0
    beq.w   level6
    bra.w   finished

    .org 0x19A
level0:
    bsr.w   act0_0
    bsr.w   act0_1
    bsr.w   act0_2
    bra.w   finished

    .org 0x1EA
level1:
    bsr.w   act1_0
    move.b  #0x11, (MARK).l     | level 1 resumes its second act here, ahead of the call
    bsr.w   act1_1
    bsr.w   act1_2
    bra.w   finished

    .org 0x22A
level2:
    bsr.w   act2_0
    bsr.w   act2_1
    bsr.w   act2_2
    bra.w   finished

    .org 0x262
level3:
    bsr.w   act3_0
    bsr.w   act3_1
    bsr.w   act3_2
    bra.w   finished

    .org 0x29A
level4:
    bsr.w   act4_0
    bsr.w   act4_1
    bsr.w   act4_2
    bra.w   finished

    .org 0x2D2
level5:
    bsr.w   act5_0
    bsr.w   act5_1
    bsr.w   act5_2
    bra.w   finished

    .org 0x30A
level6:
    bsr.w   act6_0
    bsr.w   act6_1
    bsr.w   act6_2
    bra.w   finished

    .macro act label, address, id
    .org \address
\label:
    moveq   #\id, %d0
    bra.w   log_act
    .endm

    act act0_0, 0x3CC, 0x00
    act act0_1, 0x3DC, 0x01
    act act0_2, 0x3EC, 0x02
    act act1_0, 0x3FC, 0x10
    act act1_1, 0x40C, 0x11
    act act1_2, 0x41C, 0x12
    act act2_0, 0x42C, 0x20
    act act2_1, 0x43C, 0x21
    act act2_2, 0x44C, 0x22
    act act3_0, 0x45C, 0x30
    act act3_1, 0x46C, 0x31
    act act3_2, 0x47C, 0x32
    act act4_0, 0x48C, 0x40
    act act4_1, 0x49A, 0x41
    act act4_2, 0x4A8, 0x42
    act act5_0, 0x4B8, 0x50
    act act5_1, 0x4C6, 0x51
    act act5_2, 0x4D4, 0x52
    act act6_0, 0x4E4, 0x60
    act act6_1, 0x4F2, 0x61
    act act6_2, 0x500, 0x62

    .org 0x600
log_act:
    move.w  (LOG_COUNT).l, %d1
    lea     (LOG).l, %a0
    move.b  %d0, (0, %a0, %d1.w)
    addq.w  #1, (LOG_COUNT).l
    rts

finished:
    move.w  #0x600D, (DONE).l
1:  bra.s   1b
