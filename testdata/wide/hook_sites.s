| Word-RAM test program for the widescreen hooks, linked at 0x200000 so that
| file offsets are word-RAM offsets. The seven instruction patterns of the
| column-drawing code stand at the offsets of the first patch set; each is
| followed by a call that records SR and D0-D7 at A6 (34 bytes per record),
| then the run goes on to the next site. Inputs: D1, D3, A0 and A7 preset by
| the test; the run ends in the loop at 0x3C70.

        .text
        .org    0x2E80
start:
        lea     0xFF8000,%a6
        jbra    site_3128

record:
        move.w  %sr,(%a6)+
        movem.l %d0-%d7,(%a6)
        lea     32(%a6),%a6
        rts

        .org    0x3128
site_3128:
        moveq   #-16,%d5
        bsr.w   record
        nop
        .org    0x3130
        moveq   #-16,%d5
        bsr.w   record
        jbra    site_3140
        .org    0x3140
site_3140:
        moveq   #-16,%d5
        bsr.w   record
        jbra    site_314a
        .org    0x314A
site_314a:
        moveq   #-16,%d5
        bsr.w   record
        jbra    site_3158
        .org    0x3158
site_3158:
        moveq   #-16,%d5
        bsr.w   record
        nop
        .org    0x3160
        moveq   #-16,%d5
        bsr.w   record
        jbra    site_316e
        .org    0x316E
site_316e:
        move.w  #320,%d5
        bsr.w   record
        nop
        .org    0x3178
        move.w  #320,%d5
        bsr.w   record
        jbra    site_31b8
        .org    0x31B8
site_31b8:
        moveq   #-16,%d5
        bsr.w   record
        jbra    site_31f0
        .org    0x31F0
site_31f0:
        moveq   #-16,%d5
        bsr.w   record
        jbra    site_31fe
        .org    0x31FE
site_31fe:
        move.w  #320,%d5
        bsr.w   record
        jbra    site_326c
        .org    0x326C
site_326c:
        moveq   #21,%d6
        bsr.w   record
        jbra    site_3500
        .org    0x3500
site_3500:
        moveq   #0,%d5
        bsr.w   record
        jbra    site_350a
        .org    0x350A
site_350a:
        moveq   #0,%d5
        bsr.w   record
        jbra    site_35ee
        .org    0x35EE
site_35ee:
        moveq   #-16,%d5
        bsr.w   record
        jbra    site_3b2a
        .org    0x3B2A
site_3b2a:
        move.w  %d3,%d1
        bsr.w   record
        jbra    site_3b34
        .org    0x3B34
site_3b34:
        cmpi.w  #320,%d1
        bsr.w   record
        jbra    site_3c54
        .org    0x3C54
site_3c54:
        move.w  8(%a0),%d3
        bsr.w   record
        jbra    done
        .org    0x3C70
done:
        jbra    done
