| Main CPU: loads a Z80 program the way a game does (bus request, copy,
| reset release, bus release), lets it run for a while, then takes the bus
| again and copies what the Z80 left in its RAM to work RAM 0xFF0010.
| 0x600D at 0xFF0000 marks the end.
    .org 0
    .long 0x00FFFF00
    .long start
    .org 0x200
start:
    move.w  #0x2700, %sr
    move.b  #0xC3, 0xFF8010            | what the Z80 reads through its window
    move.b  #1, 0xA11100               | request the bus
1:  btst    #0, 0xA11100
    bne.s   1b                         | until granted
    move.b  #0, 0xA11200               | hold the Z80 in reset
    lea     z80_program(%pc), %a0
    lea     0xA00000, %a1
    move.w  #z80_program_end - z80_program - 1, %d0
2:  move.b  (%a0)+, (%a1)+
    dbra    %d0, 2b
    move.b  #1, 0xA11200               | release reset
    move.b  #0, 0xA11100               | and the bus
    move.l  #20000, %d0
3:  subq.l  #1, %d0
    bne.s   3b
    move.b  #1, 0xA11100
4:  btst    #0, 0xA11100
    bne.s   4b
    move.b  0xA01000, 0xFF0010         | the byte the Z80 read through its window
    move.b  0xA01001, 0xFF0011         | its done flag
    move.b  0xFF8011, 0xFF0012         | the byte it wrote through the window
    move.w  #0x600D, 0xFF0000
5:  bra.s   5b
z80_program:
    .incbin "bank_window.bin"
z80_program_end:
