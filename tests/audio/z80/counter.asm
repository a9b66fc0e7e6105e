; Counts loop passes in the word at 0x1000; one pass is 50 T-states.
        org 0
        di
loop:   ld hl, (0x1000)     ; 16
        inc hl              ; 6
        ld (0x1000), hl     ; 16
        jr loop             ; 12
