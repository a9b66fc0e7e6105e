| Benchmark workload shaped like a game frame: update a table of objects
| (fixed-point motion, bounds, a state machine through a jump table), build a
| sprite list, and copy a block with MOVEM. Position-independent; data lives
| in work RAM at 0xFF8000.
    .equ OBJECTS, 0xFF8000          | 32 objects of 16 bytes
    .equ SPRITES, 0xFF8400
    .equ BUFFER, 0xFF8800
    .equ SIZE, 16
    .text
start:
    lea     OBJECTS,%a0
    moveq   #31,%d7
init:
    move.w  %d7,%d0
    mulu    #0x2F1,%d0
    move.w  %d0,0(%a0)              | x
    move.w  %d7,2(%a0)              | y
    move.w  #0x0180,4(%a0)          | dx
    move.w  #-0x0080,6(%a0)         | dy
    move.w  %d7,%d1
    andi.w  #3,%d1
    move.w  %d1,8(%a0)              | state
    clr.l   10(%a0)
    lea     SIZE(%a0),%a0
    dbra    %d7,init

frame:
    lea     OBJECTS,%a0
    lea     SPRITES,%a1
    moveq   #31,%d7
    moveq   #0,%d6                  | sprites written
update:
    move.w  4(%a0),%d0
    add.w   %d0,0(%a0)
    move.w  6(%a0),%d1
    add.w   %d1,2(%a0)
    move.w  0(%a0),%d2
    cmpi.w  #0x7000,%d2
    blt.s   x_ok
    neg.w   4(%a0)
x_ok:
    move.w  2(%a0),%d3
    bpl.s   y_ok
    neg.w   6(%a0)
y_ok:
    move.w  8(%a0),%d4
    add.w   %d4,%d4
    move.w  states(%pc,%d4.w),%d4
    jsr     states(%pc,%d4.w)
    tst.b   12(%a0)
    beq.s   hidden
    move.w  %d2,%d5
    asr.w   #4,%d5
    move.w  %d5,(%a1)+
    move.w  %d3,(%a1)+
    addq.w  #1,%d6
hidden:
    lea     SIZE(%a0),%a0
    dbra    %d7,update

    lea     SPRITES,%a2
    lea     BUFFER,%a3
    moveq   #7,%d7
copy:
    movem.l (%a2)+,%d0-%d3
    movem.l %d0-%d3,(%a3)
    lea     16(%a3),%a3
    dbra    %d7,copy
    bsr.s   checksum
    bra     frame

states:
    .word   idle-states, walk-states, jump-states, fall-states
idle:
    st      12(%a0)
    rts
walk:
    addq.w  #1,10(%a0)
    move.w  10(%a0),%d0
    btst    #4,%d0
    sne     12(%a0)
    rts
jump:
    subq.w  #2,6(%a0)
    cmpi.w  #-0x0200,6(%a0)
    bgt.s   1f
    move.w  #3,8(%a0)
1:  move.b  #1,12(%a0)
    rts
fall:
    addq.w  #4,6(%a0)
    cmpi.w  #0x0200,6(%a0)
    blt.s   2f
    clr.w   8(%a0)
2:  clr.b   12(%a0)
    rts

checksum:
    lea     BUFFER,%a4
    moveq   #0,%d0
    moveq   #31,%d1
sum:
    add.w   (%a4)+,%d0
    rol.w   #1,%d0
    dbra    %d1,sum
    move.w  %d0,BUFFER+0x200
    rts
