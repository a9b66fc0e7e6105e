| testdata/disc/data.s — DATA.BIN, the file that the CD read scene loads:
| 4096 big-endian words counting 0, 1, 2, ... 4095 (8 KiB, four sectors), so
| every word tells where it belongs and any misplaced byte shows.

        .text
        .set    n, 0
        .rept   4096
        .word   n
        .set    n, n + 1
        .endr
