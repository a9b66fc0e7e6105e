| Sub CPU: a busy loop that keeps the CPU and its bus working.
    .org 0
    .long 0x0007FF00
    .long start
    .org 0x200
start:
    move.w  #0x2700, %sr
    lea     0x010000, %a0
1:  addq.l  #1, %d0
    move.w  %d0, (%a0)
    bra.s   1b
