| testdata/disc/sp.s — the test disc's system program for the sub CPU.
| Loaded at PRG-RAM 0x6000. The BIOS image calls its main routine, which waits
| for each level-2 interrupt (the main CPU's request, one per frame) and
| answers the number in communication word 0 with 2n + 1 in status word 0.

        .equ    GA_CMD0,    0xFF8010
        .equ    GA_STATUS0, 0xFF8020
        .equ    WAIT_VBLANK, 0x5F10

        .text
        .globl  _start
_start:
        .ascii  "CKTEST SP   "              | module name, 12 bytes
        .word   0x0100                      | version
        .word   0                           | type
        .long   0                           | next module
        .long   0                           | size
        .org    0x18
        .long   entry_table - _start        | at 0x6018: offset of the entry table
        .long   0

entry_table:
        .word   sp_init - entry_table
        .word   sp_main - entry_table
        .word   sp_interrupt - entry_table
        .word   0                           | no user routine

sp_init:
        clr.w   GA_STATUS0
        rts

sp_main:
        jsr     WAIT_VBLANK
        move.w  GA_CMD0, %d0
        add.w   %d0, %d0
        addq.w  #1, %d0
        move.w  %d0, GA_STATUS0
        bra.s   sp_main

sp_interrupt:
        rts
