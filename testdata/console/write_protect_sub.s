| Sub CPU: writes on both sides of a write-protect boundary of 0x2000 (set by
| the test through the main CPU's register). 0x600D at 0x10000 marks the end.
    .org 0
    .long 0x0007FF00
    .long start
    .org 0x200
start:
    move.w  #0x2700, %sr
    move.l  #0x01020304, 0x001FFE   | high word dropped, low word lands
    move.b  #0x11, 0x001FFF
    move.b  #0x22, 0x002000
    move.w  #0x3344, 0x001FFA
    move.w  #0x5566, 0x002002
    move.l  #0x778899AA, 0x001FF6
    move.l  #0xBBCCDDEE, 0x002004
    move.l  #0x0A0B0C0D, -(%a7)     | the stack is far above the boundary
    move.l  (%a7)+, 0x002008
    move.w  #0x600D, 0x010000
1:  bra.s   1b
