| Sub CPU: the level-3 timer with the reload value found at 0xF000 records
| the stopwatch at each of 32 interrupts into 0x10000. 0x600D at 0x10100 marks
| the end.
    .org 0
    .long 0x0007FF00
    .long start
    .org 0x6C
    .long level3
    .org 0x200
start:
    move.w  #0x2700, %sr
    lea     0x010000, %a5
    move.b  #0x08, 0xFF8033     | level 3 only
    move.w  #0, 0xFF800C        | clear the stopwatch
    move.b  0x00F000, 0xFF8031  | start the timer
    move.w  #0x2000, %sr
1:  bra.s   1b

level3:
    move.w  0xFF800C, (%a5)+
    cmpa.l  #0x010040, %a5
    bcs.s   2f
    move.b  #0, 0xFF8031        | 32 taken: stop
    move.w  #0x600D, 0x010100
2:  rte
