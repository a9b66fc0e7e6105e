| Code that rewrites itself while it runs: an instruction further on, and the
| instruction right after the write, inside one straight run.
    .text
start:
    moveq   #0,%d0
    moveq   #0,%d1
loop:
    lea     patch(%pc),%a0
    addq.w  #1,%d1
    btst    #0,%d1
    beq.s   even
    move.w  #0x5280,(%a0)           | ADDQ.L #1,D0
    lea     next(%pc),%a1
    move.w  #0x7605,(%a1)           | MOVEQ #5,D3, written over the next instruction
next:
    moveq   #3,%d3
    bra.s   patch
even:
    move.w  #0x5480,(%a0)           | ADDQ.L #2,D0
    lea     next(%pc),%a1
    move.w  #0x7603,(%a1)
patch:
    addq.l  #1,%d0
    add.l   %d3,%d4
    move.w  patch(%pc),%d2
    bra.s   loop
