# ck_translate(<target-prefix> OUT <folder> COV <logs...> IMAGES <specs...> [DEPENDS <files...>] [ARGS <extra...>])
# Runs the translator at build time and sets <target-prefix>_SOURCES to the 17 files it writes.
function(ck_translate prefix)
    cmake_parse_arguments(T "" "OUT" "COV;IMAGES;DEPENDS;ARGS" ${ARGN})
    set(outputs ${T_OUT}/rc_tables.cpp)
    foreach(i RANGE 0 15)
        if(i LESS 10)
            set(n 0${i})
        else()
            set(n ${i})
        endif()
        list(APPEND outputs ${T_OUT}/rc_blocks_${n}.cpp)
    endforeach()
    set(args "")
    foreach(c ${T_COV})
        list(APPEND args --cov ${c})
    endforeach()
    foreach(img ${T_IMAGES})
        list(APPEND args --image ${img})
    endforeach()
    add_custom_command(OUTPUT ${outputs}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${T_OUT}
        COMMAND rc_translator ${args} --out ${T_OUT} ${T_ARGS}
        DEPENDS rc_translator ${T_DEPENDS}
        COMMENT "Translating recompiled code into ${T_OUT}"
        VERBATIM)
    set(${prefix}_SOURCES ${outputs} PARENT_SCOPE)
endfunction()
