| Main CPU: a pad read routine over port 1 that counts TH edges the way
| six-button games do, then waits past the pad's time-out. The ten reads go
| to work RAM from 0xFF0010; 0x600D at 0xFF0000 marks the end.
    .org 0
    .long 0x00FFFF00
    .long start
    .org 0x200
start:
    move.w  #0x2700, %sr
    move.b  #0x40, 0xA10003     | TH high before it becomes an output: no edge
    move.b  #0x40, 0xA10009     | TH is an output
    lea     0xA10003, %a0
    lea     0xFF0010, %a1
    move.b  #0x40, (%a0)
    move.b  (%a0), (%a1)+       | TH high
    move.b  #0x00, (%a0)
    move.b  (%a0), (%a1)+       | first falling edge
    move.b  #0x40, (%a0)
    move.b  (%a0), (%a1)+
    move.b  #0x00, (%a0)
    move.b  (%a0), (%a1)+       | second
    move.b  #0x40, (%a0)
    move.b  (%a0), (%a1)+
    move.b  #0x00, (%a0)
    move.b  (%a0), (%a1)+       | third
    move.b  #0x40, (%a0)
    move.b  (%a0), (%a1)+       | the extra buttons
    move.b  #0x00, (%a0)
    move.b  (%a0), (%a1)+       | fourth
    move.b  #0x40, (%a0)
    moveq   #2, %d1
1:  move.b  #0x00, (%a0)        | three more edges, then no change for a while
    move.b  #0x40, (%a0)
    dbra    %d1, 1b
    move.w  #1500, %d0          | about 15,000 cycles, over 100,000 master clocks
2:  dbra    %d0, 2b
    move.b  (%a0), (%a1)+       | TH high after the time-out
    move.b  #0x00, (%a0)
    move.b  (%a0), (%a1)+       | the first falling edge again
    move.w  #0x600D, 0xFF0000
3:  bra.s   3b
