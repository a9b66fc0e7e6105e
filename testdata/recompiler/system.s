| Supervisor and user mode, the trace bit and interrupts raised from the bus.
| Installs its own handlers; runs forever.
    .equ IRQ, 0xA12000
    .text
start:
    move.l  #priv,0x20              | privilege violation
    move.l  #trace,0x24
    move.l  #trap0,0x80
    move.l  #level3,0x6C
    move.l  #0x7000,%a0
    move.l  %a0,%usp
    move.w  #0x2000,%sr             | all levels open
    move.b  #3,IRQ                  | taken at the next boundary
    moveq   #1,%d0
    move.w  #0x2500,%sr
    move.b  #4,IRQ                  | held: level 4 is not above mask 5
    addq.w  #1,%d0
    addq.w  #1,%d0
    move.w  #0x2300,%sr             | now it is: the next instruction waits
    addq.w  #1,%d0
    move.b  #0,IRQ
    | Into user mode with T set: every instruction is traced.
    pea     user(%pc)
    move.w  #0x8000,-(%sp)
    rte
user:
    moveq   #5,%d1
    add.l   %d1,%d0
    move.w  #0x8000,%sr             | privileged in user mode: skipped by the handler
    move.w  #0x0000,%ccr
    andi.w  #0x7FFF,%sr             | privileged too (interpreted)
    trap    #0

priv:
    addq.l  #4,2(%sp)               | step over the 4-byte instruction
    rte
trace:
    addq.l  #1,%d7
    rte
level3:
    addq.l  #1,%d6
    move.b  #0,IRQ
    rte
trap0:
    addq.l  #6,%sp
    move.w  #0x2700,%sr
    bra     start
