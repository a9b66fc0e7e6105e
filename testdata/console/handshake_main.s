| Main CPU half of the gate-array handshake test. Results go to work RAM from
| 0xFF0010; 0x600D at 0xFF0000 marks the end. The sub CPU half answers each
| step through the communication words (command word 1 names the step, status
| word 1 confirms it).
    .org 0
    .long 0x00FFFF00            | supervisor stack in work RAM
    .long start
    .org 0x200
start:
    move.w  #0x2700, %sr
    move.b  #1, 0xA12001        | release the sub CPU from reset

| Communication words and flags.
    move.w  #0x1234, 0xA12010
1:  cmpi.w  #0x1235, 0xA12020
    bne.s   1b
    move.w  0xA12020, 0xFF0010
    move.b  #0x5A, 0xA1200E
2:  cmpi.b  #0xA5, 0xA1200F
    bne.s   2b
    move.w  0xA1200E, 0xFF0012

| Level-2 request: the sub CPU keeps its SR mask at 7 until told to open it.
3:  cmpi.w  #1, 0xA12022
    bne.s   3b
    move.w  0xA12000, 0xFF0014
    move.b  #1, 0xA12000
    move.w  0xA12000, 0xFF0016
    move.w  #2, 0xA12012
4:  btst    #0, 0xA12000        | bit 8 of the register: request still pending
    bne.s   4b
5:  cmpi.w  #2, 0xA12022
    bne.s   5b
    move.w  0xA12000, 0xFF0018
    move.w  0xA12024, 0xFF001A  | level-2 interrupts the sub CPU took

| 2M mode: DMNA gives word RAM to the sub CPU, its RET gives it back.
    move.w  #0x1111, 0x200000
    move.b  #2, 0xA12003
    move.w  0xA12002, 0xFF001C
    move.w  0x200000, 0xFF001E
    move.w  #0x2222, 0x200000   | lost: the sub CPU owns word RAM
    move.w  #3, 0xA12012
6:  btst    #0, 0xA12003
    beq.s   6b
    move.w  0xA12002, 0xFF0020
    move.w  0x200000, 0xFF0022
    move.w  0x200002, 0xFF0024
    move.w  0xA12026, 0xFF0026  | what the sub CPU read at 0x080000

| 1M mode: each CPU has a bank; RET swaps them.
    move.w  #4, 0xA12012
7:  cmpi.w  #4, 0xA12022
    bne.s   7b
    move.w  0xA12002, 0xFF0028
    move.w  #0xA0A1, 0x200000
    move.w  #0xA2A3, 0x200002
    move.b  #2, 0xA12003        | in 1M mode DMNA only sets the flag
    move.w  0xA12002, 0xFF002A
    move.w  #5, 0xA12012
8:  cmpi.w  #5, 0xA12022
    bne.s   8b
    move.w  0xA12002, 0xFF002C
    move.w  0x200000, 0xFF002E
    move.w  0x200002, 0xFF0030
    move.w  0xA12028, 0xFF0032  | what the sub CPU read at 0x0C0000 after the swap

    move.w  #0x600D, 0xFF0000
9:  bra.s   9b
