| A game-shaped loop for the lockstep tests: table work, calls, jump tables,
| multiply and divide, bit and BCD operations, and reads of the cycle-counter
| port. Runs forever in supervisor mode with interrupts masked.
    .equ COUNTER, 0xC00008
    .equ DATA, 0x310000
    .text
start:
    lea     DATA,%a0
    lea     DATA+0x400,%a1
    move.w  #31,%d7
    moveq   #0,%d2
fill:
    move.w  %d7,%d0
    mulu    #0x1235,%d0
    move.w  %d0,(%a0)+
    add.w   %d0,%d2
    dbra    %d7,fill

    lea     DATA,%a0
    move.w  #31,%d7
copy:
    move.w  (%a0)+,%d0
    cmpi.w  #0x8000,%d0
    bls.s   small
    lsr.w   #1,%d0
    neg.w   %d0
small:
    move.w  %d0,(%a1)+
    btst    #3,%d0
    beq.s   no_bit
    bset    #7,-1(%a1)
no_bit:
    tst.w   %d0
    smi     %d3
    dbf     %d7,copy

    bsr     work
    jsr     dispatch(%pc)
    move.w  COUNTER,%d5
    add.w   COUNTER,%d5
    cmp.w   COUNTER,%d5
    bra     start

work:
    movem.l %d0-%d3/%a0-%a1,-(%sp)
    move.l  #100000,%d0
    divu    #7,%d0
    swap    %d0
    ext.l   %d0
    move.l  %d0,%d1
    divs    #-3,%d1
    muls    #-5,%d1
    exg     %d0,%d1
    moveq   #0x19,%d2
    moveq   #0x27,%d3
    move.w  #0,%ccr
    abcd    %d2,%d3
    lea     DATA+0x800,%a0
    move.l  #0x11223344,%d0
    movep.l %d0,1(%a0)
    movep.w 1(%a0),%d1
    lea     DATA+0x900,%a1
    move.l  %a1,%a0
    move.l  #0x01020304,(%a1)
    cmpm.b  (%a0)+,(%a1)+
    subx.w  %d2,%d3
    roxl.w  #3,%d3
    asr.l   %d2,%d3
    rol.w   DATA+0x900
    move    %sr,%d4
    move    %sr,DATA+0x902
    ori     #1,%ccr
    move    %d2,%ccr
    addq.w  #1,DATA+0x904
    subq.l  #3,%d4
    eor.w   %d4,%d3
    not.b   %d3
    clr.w   DATA+0x906
    andi.l  #0x00FF00FF,%d3
    or.w    #0x10,%d3
    cmpa.w  #0x20,%a0
    adda.w  #4,%a0
    suba.l  %a1,%a0
    tst.b   (%a1)
    scc     DATA+0x908
    movem.l (%sp)+,%d0-%d3/%a0-%a1
    rts

dispatch:
    move.w  COUNTER,%d0
    andi.w  #3,%d0
    add.w   %d0,%d0
    move.w  jumps(%pc,%d0.w),%d0
    jmp     jumps(%pc,%d0.w)
jumps:
    .word   case0-jumps, case1-jumps, case2-jumps, case3-jumps
case0:
    addq.l  #1,%d6
    rts
case1:
    lea     jumps(%pc),%a2
    lea     2(%a2,%d0.w),%a2
    rts
case2:
    nop
    moveq   #-1,%d6
    rts
case3:
    st      %d6
    sne     DATA+0x90A
    rts
