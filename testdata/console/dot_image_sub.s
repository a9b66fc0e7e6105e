| Sub CPU: 1M word RAM through the dot-image window in the four priority
| modes. Pixel reads go to PRG-RAM from 0x10000; 0x600D at 0x10020 marks the end.
    .org 0
    .long 0x0007FF00
    .long start
    .org 0x200
start:
    move.w  #0x2700, %sr
    lea     0x080000, %a0
    lea     0x010000, %a1
    move.b  #0x04, 0xFF8003     | 1M, RET 0 (our bank is 1), mode 0
    move.b  #1, (%a0)
    move.b  #2, 1(%a0)
    move.b  #0x13, 2(%a0)       | only the low nibble is a pixel
    move.b  #4, 3(%a0)
    move.w  #0x0506, 4(%a0)     | a word writes two pixels
    moveq   #5, %d0
1:  move.b  (%a0)+, (%a1)+
    dbra    %d0, 1b
    lea     0x080000, %a0
    move.w  0x0C0000, 0x010006
    move.b  0x0C0002, 0x010008

    move.b  #0x0C, 0xFF8003     | mode 1, underwrite
    move.b  #7, 6(%a0)          | empty pixel: written
    move.b  #9, (%a0)           | set pixel: kept
    move.b  #0, 7(%a0)
    move.b  #0x14, 0xFF8003     | mode 2, overwrite
    move.b  #0, 1(%a0)          | zero: not written
    move.b  #0x0A, 2(%a0)
    move.b  #0x1C, 0xFF8003     | mode 3: always written
    move.b  #0, 3(%a0)
    lea     0x01000A, %a1
    moveq   #7, %d0
2:  move.b  (%a0)+, (%a1)+
    dbra    %d0, 2b

    move.b  #0x05, 0xFF8003     | RET 1: our bank is 0
    move.b  0x080000, 0x010012
    move.b  0x080001, 0x010013
    move.w  0xFF8002, 0x010014
    move.w  #0x600D, 0x010020
3:  bra.s   3b
