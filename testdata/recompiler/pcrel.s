| Position-independent code: loaded at several addresses and on both CPUs, it
| must give one block listed at every place.
    .text
start:
    lea     data(%pc),%a0
    moveq   #7,%d1
sum:
    add.w   (%a0)+,%d0
    bsr.s   twice
    dbra    %d1,sum
    lea     start(%pc),%a1
    jmp     again(%pc)
twice:
    add.w   %d0,%d0
    rts
again:
    move.l  %a1,%d2
    bra.s   start
data:
    .word   1, 2, 3, 4, 5, 6, 7, 8
