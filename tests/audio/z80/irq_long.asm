; Interrupt mode 1; the handler counts in 0x1000 and takes longer than the
; one-line INT pulse before it enables interrupts again.
        org 0
        di
        ld sp, 0x2000
        im 1
        ei
idle:   jr idle
        ds 0x38 - $
        push af
        push bc
        ld a, (0x1000)
        inc a
        ld (0x1000), a
        ld b, 40
delay:  djnz delay          ; 40 x 13 T-states
        pop bc
        pop af
        ei
        reti
