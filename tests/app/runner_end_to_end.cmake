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

# A state saved after 40 frames and run on for 20 gives the same machine as
# 60 frames straight through.
execute_process(COMMAND ${PROGRAM} --frames 40 --savestate ${OUT}/at40.state ${DISC} RESULT_VARIABLE rc1 OUTPUT_QUIET)
execute_process(COMMAND ${PROGRAM} --frames 20 --state ${OUT}/at40.state --hashlog ${OUT}/resumed.txt ${DISC}
    RESULT_VARIABLE rc2 OUTPUT_QUIET ERROR_VARIABLE err2)
execute_process(COMMAND ${PROGRAM} --frames 60 --hashlog ${OUT}/straight.txt ${DISC} RESULT_VARIABLE rc3 OUTPUT_QUIET)
if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0 OR NOT rc3 EQUAL 0)
    message(FATAL_ERROR "state runs failed: ${rc1} ${rc2} ${rc3} ${err2}")
endif()
file(STRINGS ${OUT}/resumed.txt resumed)
file(STRINGS ${OUT}/straight.txt straight)
list(GET resumed 19 r)
list(GET straight 59 s)
string(REGEX REPLACE "^[0-9]+ " "" r "${r}")
string(REGEX REPLACE "^[0-9]+ " "" s "${s}")
if(NOT r STREQUAL s)
    message(FATAL_ERROR "resumed run ends at '${r}', straight run at '${s}'")
endif()

# A state from elsewhere is refused with the path in the message.
file(WRITE ${OUT}/bad.state "CKPS version one")
execute_process(COMMAND ${PROGRAM} --frames 1 --state ${OUT}/bad.state ${DISC}
    RESULT_VARIABLE rc ERROR_VARIABLE err3)
if(rc EQUAL 0 OR NOT err3 MATCHES "can't load state .*bad.state")
    message(FATAL_ERROR "bad state accepted: ${rc} ${err3}")
endif()
