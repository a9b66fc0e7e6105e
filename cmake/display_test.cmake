# Tests that need a window: each runs on its own Xvfb display with Mesa's
# software OpenGL, SDL's dummy audio and a throw-away HOME (run_on_display.sh).
#
#   ck_add_display_test(NAME my_window_tests COMMAND my_window_tests [ARGS...])
#
# takes the arguments of add_test; a target name as the command is resolved to
# its program as add_test does. All tests of a GoogleTest program run in one
# ctest entry, on one display.
set(CK_RUN_ON_DISPLAY ${CMAKE_CURRENT_LIST_DIR}/run_on_display.sh)

function(ck_add_display_test)
    cmake_parse_arguments(arg "" "NAME" "COMMAND" ${ARGN})
    list(POP_FRONT arg_COMMAND program)
    if(TARGET ${program})
        set(program $<TARGET_FILE:${program}>)
    endif()
    add_test(NAME ${arg_NAME} COMMAND sh ${CK_RUN_ON_DISPLAY} ${program} ${arg_COMMAND} ${arg_UNPARSED_ARGUMENTS})
    set_tests_properties(${arg_NAME} PROPERTIES LABELS display)
endfunction()
