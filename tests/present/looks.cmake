# A test-disc frame (and the same frame with True16:9 on) from the headless
# runner, then every look of the presenter drawn from it into OUT. The frame
# is the rotated-image scene: white and coloured detail beside the checker.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(WRITE ${OUT}/scene.txt "0 W fff0ff 6\n")
foreach(run "disc" "wide;--wide")
    list(POP_FRONT run name)
    execute_process(COMMAND ${RUNNER} --frames 120 --shot 119 --script ${OUT}/scene.txt --shotprefix ${OUT}/${name} ${run} ${DISC}
        RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "runner failed (${rc}): ${err}")
    endif()
endforeach()
execute_process(COMMAND sh ${RUN_ON_DISPLAY} ${LOOKS} ${OUT}/disc_00119.bmp ${OUT}/wide_00119.bmp ${OUT}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "${out}")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "present_looks failed (${rc}): ${out} ${err}")
endif()
