| Sub CPU half of the gate-array handshake test (see handshake_main.s).
    .org 0
    .long 0x0007FF00
    .long start
    .org 0x68
    .long level2
    .org 0x200
start:
    move.w  #0x2700, %sr
    move.b  #0x04, 0xFF8033     | unmask level 2, which also enables requests

1:  move.w  0xFF8010, %d0
    cmpi.w  #0x1234, %d0
    bne.s   1b
    addq.w  #1, %d0
    move.w  %d0, 0xFF8020
2:  cmpi.b  #0x5A, 0xFF800E
    bne.s   2b
    move.b  #0xA5, 0xFF800F

    move.w  #1, 0xFF8022
3:  cmpi.w  #2, 0xFF8012
    bne.s   3b
    move.w  #0x2000, %sr        | the waiting request is taken here
    move.w  #2, 0xFF8022

4:  cmpi.w  #3, 0xFF8012
    bne.s   4b
5:  btst    #0, 0xFF8003        | word RAM is ours once RET reads 0
    bne.s   5b
    move.w  0x080000, 0xFF8026
    move.w  #0x3333, 0x080002
    move.b  #1, 0xFF8003        | RET: word RAM back to the main CPU
    move.w  #3, 0xFF8022

6:  cmpi.w  #4, 0xFF8012
    bne.s   6b
    move.b  #4, 0xFF8003        | 1M, RET 0: our bank is 1
    move.w  #0xB1B1, 0x0C0000
    move.w  #0xB1B2, 0x0C0002
    move.w  #4, 0xFF8022
7:  cmpi.w  #5, 0xFF8012
    bne.s   7b
    move.b  #5, 0xFF8003        | RET 1: the banks swap
    move.w  0x0C0000, 0xFF8028
    move.w  #5, 0xFF8022
8:  bra.s   8b

level2:
    addq.w  #1, 0xFF8024
    rte
