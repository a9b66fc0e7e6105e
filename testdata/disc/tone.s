| testdata/disc/tone.s — TONE.BIN, the audio track of the test disc's cue
| sheet: raw CD-DA (44,100 Hz stereo, 16-bit little-endian samples), four
| seconds (300 sectors of 2352 bytes) of a square wave of 44,100 / 100 = 441 Hz
| between +0x2000 and -0x2000 on both sides. Each .fill long holds one frame:
| its big-endian bytes 00 20 00 20 are the little-endian samples 0x2000, 0x2000.

        .text
        .rept   44100 * 4 / 100
        .fill   50, 4, 0x00200020           | +0x2000 left and right
        .fill   50, 4, 0x00E000E0           | -0x2000 left and right
        .endr
