; Interrupt mode 1 with a handler far shorter than the INT pulse: it is taken
; again as long as INT stays raised.
        org 0
        di
        ld sp, 0x2000
        im 1
        ei
idle:   jr idle
        ds 0x38 - $
        push af
        ld a, (0x1000)
        inc a
        ld (0x1000), a
        pop af
        ei
        reti
