# Runs the game program headless on the test disc with every output, and
# checks what it wrote.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(
    COMMAND ${PROGRAM} --frames 60 --shot 0,59 --shotprefix ${OUT}/shot --wav ${OUT}/run.wav
            --hashlog ${OUT}/hash.txt --dump ${OUT}/mem --savestate ${OUT}/end.state --script ${SCRIPT} ${DISC}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "runner failed (${rc}): ${out} ${err}")
endif()
if(NOT out MATCHES "^frames=60 main=ff[0-9a-f]+ sub=[0-9a-f]+ wordram=2M\n$")
    message(FATAL_ERROR "unexpected summary: ${out}")
endif()
foreach(f shot_00000.bmp shot_00059.bmp run.wav hash.txt end.state mem_work.bin mem_prg.bin mem_word.bin mem_vram.bin mem_cram.bin mem_vsram.bin mem_vreg.bin)
    if(NOT EXISTS ${OUT}/${f})
        message(FATAL_ERROR "missing output ${f}")
    endif()
endforeach()
file(SIZE ${OUT}/shot_00059.bmp shot_size)
if(NOT shot_size EQUAL 286774)   # 320 x 224 x 4 + 54
    message(FATAL_ERROR "shot is ${shot_size} bytes")
endif()
file(SIZE ${OUT}/mem_work.bin work_size)
file(SIZE ${OUT}/mem_cram.bin cram_size)
if(NOT work_size EQUAL 65536 OR NOT cram_size EQUAL 128)
    message(FATAL_ERROR "dump sizes ${work_size} ${cram_size}")
endif()
file(STRINGS ${OUT}/hash.txt lines)
list(LENGTH lines n)
if(NOT n EQUAL 60)
    message(FATAL_ERROR "hash log has ${n} lines")
endif()
list(GET lines 59 last)
if(NOT last MATCHES "^59 [0-9a-f]+ ff[0-9a-f]+ [0-9a-f]+$")
    message(FATAL_ERROR "hash line: ${last}")
endif()
# The scripted write reached work RAM: byte 0xF100 of the dump.
file(READ ${OUT}/mem_work.bin poked OFFSET 61696 LIMIT 1 HEX)
if(NOT poked STREQUAL "5a")
    message(FATAL_ERROR "scripted write missing: ${poked}")
endif()
# 60 frames of 48 kHz sound: 800 frames of 4 bytes each, within a few frames.
file(READ ${OUT}/run.wav riff LIMIT 4)
file(SIZE ${OUT}/run.wav wav_size)
math(EXPR sound_bytes "${wav_size} - 44")
if(NOT riff STREQUAL "RIFF" OR sound_bytes LESS 191000 OR sound_bytes GREATER 193000)
    message(FATAL_ERROR "wav: ${riff} with ${sound_bytes} bytes of sound")
endif()

# A state saved after 40 frames and loaded in another process plays frames
# 40 to 59 as a straight run does: every hash line and the last picture. The
# output filters start at rest in a new process, so the sound is compared
# between two processes that load the same state.
execute_process(COMMAND ${PROGRAM} --frames 40 --savestate ${OUT}/at40.state ${DISC} RESULT_VARIABLE rc1 OUTPUT_QUIET)
execute_process(COMMAND ${PROGRAM} --frames 20 --state ${OUT}/at40.state --hashlog ${OUT}/resumed.txt
        --shot 19 --shotprefix ${OUT}/resumed --wav ${OUT}/resumed.wav ${DISC}
    RESULT_VARIABLE rc2 OUTPUT_QUIET ERROR_VARIABLE err2)
execute_process(COMMAND ${PROGRAM} --frames 60 --hashlog ${OUT}/straight.txt --shot 59 --shotprefix ${OUT}/straight
        --dump ${OUT}/straight ${DISC}
    RESULT_VARIABLE rc3 OUTPUT_QUIET)
execute_process(COMMAND ${PROGRAM} --frames 20 --state ${OUT}/at40.state --wav ${OUT}/again.wav ${DISC}
    RESULT_VARIABLE rc4 OUTPUT_QUIET)
if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0 OR NOT rc3 EQUAL 0 OR NOT rc4 EQUAL 0)
    message(FATAL_ERROR "state runs failed: ${rc1} ${rc2} ${rc3} ${rc4} ${err2}")
endif()
file(STRINGS ${OUT}/resumed.txt resumed)
file(STRINGS ${OUT}/straight.txt straight)
foreach(i RANGE 19)
    math(EXPR j "${i} + 40")
    list(GET resumed ${i} r)
    list(GET straight ${j} s)
    string(REGEX REPLACE "^[0-9]+ " "" r "${r}")
    string(REGEX REPLACE "^[0-9]+ " "" s "${s}")
    if(NOT r STREQUAL s)
        message(FATAL_ERROR "frame ${j}: resumed run '${r}', straight run '${s}'")
    endif()
endforeach()
file(SHA1 ${OUT}/resumed_00019.bmp resumed_shot)
file(SHA1 ${OUT}/straight_00059.bmp straight_shot)
if(NOT resumed_shot STREQUAL straight_shot)
    message(FATAL_ERROR "the resumed run's last picture differs from the straight run's")
endif()
file(SHA1 ${OUT}/resumed.wav resumed_sound)
file(SHA1 ${OUT}/again.wav again_sound)
if(NOT resumed_sound STREQUAL again_sound)
    message(FATAL_ERROR "two loads of one state sound different")
endif()

# The picture as the runner wrote it (32-bit, top-down, blue-green-red-alpha):
# the checker, the red band and the yellow sprite where the disc draws them.
function(expect_pixel bmp x y want what)
    math(EXPR at "54 + (${y} * 320 + ${x}) * 4")
    file(READ ${bmp} got OFFSET ${at} LIMIT 4 HEX)
    if(NOT got STREQUAL want)
        message(FATAL_ERROR "${what} at ${x},${y} of ${bmp}: ${got}, not ${want}")
    endif()
endfunction()
expect_pixel(${OUT}/straight_00059.bmp 0 0 00ff00ff "checker green")
expect_pixel(${OUT}/straight_00059.bmp 4 0 ff0000ff "checker blue")
expect_pixel(${OUT}/straight_00059.bmp 0 4 ff0000ff "checker blue")
expect_pixel(${OUT}/straight_00059.bmp 5 84 0000ffff "red band")
expect_pixel(${OUT}/straight_00059.bmp 300 90 0000ffff "red band")
expect_pixel(${OUT}/straight_00059.bmp 160 50 00ffffff "yellow sprite")

# The sprite's position (work RAM 0xFFF004 x, 0xFFF006 y) after a run.
function(sprite_at dump out_x out_y)
    file(READ ${dump} x OFFSET 61444 LIMIT 2 HEX)
    file(READ ${dump} y OFFSET 61446 LIMIT 2 HEX)
    math(EXPR x "0x${x}")
    math(EXPR y "0x${y}")
    set(${out_x} ${x} PARENT_SCOPE)
    set(${out_y} ${y} PARENT_SCOPE)
endfunction()
# The first run's script held right from frame 10 and right and down from
# frame 20: 50 frames right and 40 down by frame 59.
sprite_at(${OUT}/straight_work.bin x0 y0)
sprite_at(${OUT}/mem_work.bin x1 y1)
math(EXPR dx "${x1} - ${x0}")
math(EXPR dy "${y1} - ${y0}")
if(NOT dx EQUAL 50 OR NOT dy EQUAL 40)
    message(FATAL_ERROR "scripted pad moved the sprite by ${dx},${dy}, not 50,40")
endif()
# Script order: the last pad line in file order whose frame has come wins, so
# an earlier frame listed later overrides; a write at the last frame or later
# never happens.
file(WRITE ${OUT}/order.txt "30 2\n10 8\n60 W fff101 77\n")
execute_process(COMMAND ${PROGRAM} --frames 60 --script ${OUT}/order.txt --dump ${OUT}/order ${DISC}
    RESULT_VARIABLE rc OUTPUT_QUIET)
sprite_at(${OUT}/order_work.bin x2 y2)
math(EXPR dx "${x2} - ${x0}")
math(EXPR dy "${y2} - ${y0}")
file(READ ${OUT}/order_work.bin late OFFSET 61697 LIMIT 1 HEX)
if(NOT rc EQUAL 0 OR NOT dx EQUAL 50 OR NOT dy EQUAL 0 OR NOT late STREQUAL "00")
    message(FATAL_ERROR "script order: exit ${rc}, moved ${dx},${dy} (want 50,0), late write ${late}")
endif()

# A damaged backup-RAM file given with --bram is set aside with a message
# before the run could save over it.
file(REMOVE ${OUT}/damaged.brm ${OUT}/damaged.brm.bad)
file(WRITE ${OUT}/damaged.brm "not a backup RAM image")
execute_process(COMMAND ${PROGRAM} --frames 1 --bram ${OUT}/damaged.brm ${DISC}
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
file(READ ${OUT}/damaged.brm.bad kept)
if(NOT rc EQUAL 0 OR NOT err MATCHES "damaged.*kept as .*damaged.brm.bad" OR NOT kept STREQUAL "not a backup RAM image")
    message(FATAL_ERROR "damaged backup RAM: exit ${rc}, '${err}', kept '${kept}'")
endif()

# No frames: the console boots, the WAV holds only its header (data size 0).
execute_process(COMMAND ${PROGRAM} --frames 0 --wav ${OUT}/none.wav ${DISC}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out)
file(SIZE ${OUT}/none.wav none_size)
file(READ ${OUT}/none.wav none_data OFFSET 40 LIMIT 4 HEX)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^frames=0 main=" OR NOT none_size EQUAL 44 OR NOT none_data STREQUAL "00000000")
    message(FATAL_ERROR "zero frames: exit ${rc}, '${out}', wav of ${none_size} bytes, data size ${none_data}")
endif()

# Trace lines on frames 0, 60 and 120; a shot frame listed twice is written
# (one at N or beyond is refused with the line); --rcstats prints both counter
# lines and hot spots.
file(REMOVE ${OUT}/twice_00001.bmp ${OUT}/twice_00121.bmp)
execute_process(COMMAND ${CMAKE_COMMAND} -E env CK_TRACE=1
        ${PROGRAM} --frames 121 --shot 1,1,120 --shotprefix ${OUT}/twice --rcstats ${DISC}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCHALL "frame [0-9]+ main pc [0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f] sub pc [0-9a-f]+ sr [0-9a-f][0-9a-f][0-9a-f][0-9a-f] \\| drive [0-9]+ track [0-9]+ lba [0-9]+\n" traces "${err}")
string(REGEX MATCHALL "frame [0-9]+ " traced_frames "${traces}")
if(NOT rc EQUAL 0 OR NOT traced_frames STREQUAL "frame 0 ;frame 60 ;frame 120 ")
    message(FATAL_ERROR "trace lines: exit ${rc}, '${err}'")
endif()
if(NOT EXISTS ${OUT}/twice_00001.bmp OR NOT EXISTS ${OUT}/twice_00120.bmp)
    message(FATAL_ERROR "shots: frame 1 listed twice and the last frame, 120, must be written")
endif()
if(NOT out MATCHES "^frames=121 main=[0-9a-f]+ sub=[0-9a-f]+ wordram=2M\nmain: [0-9]+ recompiled blocks run, [0-9]+ instructions interpreted\nsub: [0-9]+ recompiled blocks run, [0-9]+ instructions interpreted\n(  (main|sub) [0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]0: [0-9]+\n)+$")
    message(FATAL_ERROR "--rcstats report: '${out}'")
endif()

# A state from elsewhere is refused with the path in the message.
file(WRITE ${OUT}/bad.state "CKPS version one")
execute_process(COMMAND ${PROGRAM} --frames 1 --state ${OUT}/bad.state ${DISC}
    RESULT_VARIABLE rc ERROR_VARIABLE err3)
if(rc EQUAL 0 OR NOT err3 MATCHES "can't load state .*bad.state")
    message(FATAL_ERROR "bad state accepted: ${rc} ${err3}")
endif()

# Boot errors end the run with one line and exit code 1.
file(WRITE ${OUT}/short.iso "not a disc")
execute_process(COMMAND ${PROGRAM} --frames 1 ${OUT}/short.iso RESULT_VARIABLE rc ERROR_VARIABLE e1)
string(REPEAT "0123456789abcdef" 4096 zeros)
file(WRITE ${OUT}/blank.iso "${zeros}")
execute_process(COMMAND ${PROGRAM} --frames 1 ${OUT}/blank.iso RESULT_VARIABLE rc2 ERROR_VARIABLE e2)
if(NOT rc EQUAL 1 OR e1 STREQUAL "")
    message(FATAL_ERROR "a truncated image: ${rc} '${e1}'")
endif()
if(NOT rc2 EQUAL 1 OR NOT e2 STREQUAL "not a Tarn-CD disc\n")
    message(FATAL_ERROR "an image of another console: ${rc2} '${e2}'")
endif()

# The recompiled code the build made for the test disc runs it exactly as the
# interpreter does: same hash log, sound and picture, and blocks do run.
foreach(mode recompiled interp)
    set(extra "")
    if(mode STREQUAL "interp")
        set(extra --interp)
    endif()
    execute_process(COMMAND ${PROGRAM} ${extra} --frames 120 --rcstats --shot 119 --shotprefix ${OUT}/${mode}
                            --wav ${OUT}/${mode}.wav --hashlog ${OUT}/${mode}.txt ${DISC}
        RESULT_VARIABLE rc OUTPUT_VARIABLE ${mode}_out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${mode} run failed: ${rc}")
    endif()
endforeach()
foreach(f .txt .wav _00119.bmp)
    file(SHA256 ${OUT}/recompiled${f} a)
    file(SHA256 ${OUT}/interp${f} b)
    if(NOT a STREQUAL b)
        message(FATAL_ERROR "recompiled and interpreted runs differ in ${f}")
    endif()
endforeach()
if(NOT recompiled_out MATCHES "main: [1-9][0-9]* recompiled blocks run" OR NOT interp_out MATCHES "main: 0 recompiled blocks run")
    message(FATAL_ERROR "block statistics: ${recompiled_out} / ${interp_out}")
endif()
