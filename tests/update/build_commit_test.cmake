# The build's commit header: the checkout's HEAD, rewritten only when HEAD
# moves, and empty outside a checkout of its own.
# -DGIT=git program  -DSCRIPT=the generator  -DWORK=scratch folder
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/tree/sub ${WORK}/plain)
set(header ${WORK}/out/build_commit.h)
set(ENV{GIT_CONFIG_NOSYSTEM} 1)
set(ENV{HOME} ${WORK})

function(git)
    execute_process(COMMAND ${GIT} -C ${WORK}/tree -c user.name=t -c user.email=t@t.invalid ${ARGN}
        RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "git ${ARGN}: ${err}")
    endif()
endfunction()

function(generate source)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${source} -DOUT=${header} -DGIT=${GIT} -P ${SCRIPT}
        RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "the generator failed for ${source}")
    endif()
endfunction()

function(expect_id want what)
    file(READ ${header} text)
    if(NOT text MATCHES "#define CK_BUILD_COMMIT \"${want}\"\n")
        message(FATAL_ERROR "${what}: want \"${want}\", header reads:\n${text}")
    endif()
endfunction()

function(head out)
    execute_process(COMMAND ${GIT} -C ${WORK}/tree rev-parse HEAD OUTPUT_VARIABLE id OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(${out} ${id} PARENT_SCOPE)
endfunction()

git(init -q)
file(WRITE ${WORK}/tree/a.txt "one\n")
git(add a.txt)
git(commit -q -m one)
head(first)
generate(${WORK}/tree)
expect_id(${first} "a checkout")

# An unchanged HEAD leaves the header alone, so nothing recompiles.
execute_process(COMMAND touch -d "2001-01-01 00:00:00" ${header})
generate(${WORK}/tree)
file(TIMESTAMP ${header} after "%Y")
if(NOT after STREQUAL "2001")
    message(FATAL_ERROR "the header was rewritten although HEAD did not move")
endif()

# A build folder configured at an older commit still gets the new one.
file(WRITE ${WORK}/tree/a.txt "two\n")
git(commit -q -a -m two)
head(second)
if(second STREQUAL first)
    message(FATAL_ERROR "the second commit has the first one's id")
endif()
generate(${WORK}/tree)
expect_id(${second} "after a new commit")

# A folder inside a checkout is not a checkout of its own; nor is a plain folder.
generate(${WORK}/tree/sub)
expect_id("" "a folder inside a checkout")
generate(${WORK}/tree)
generate(${WORK}/plain)
expect_id("" "a plain folder")
generate(${WORK}/tree)
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK}/tree -DOUT=${header} -DGIT= -P ${SCRIPT})
expect_id("" "no git program")
file(REMOVE_RECURSE ${WORK})
