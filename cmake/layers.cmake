# cmake/layers.cmake — who may include whom. A source folder is a layer and
# builds one library (a few for the disc layer); the map below names, for each
# folder, the folders under it that its files may use.
#
# Each library publishes an include root of its own, build/layers/<folder>/,
# that holds a link to its folder and to every folder it may use, and nothing
# else: #include "app/app_run.h" in a file of screens/ finds no such file.
# A library links only libraries of the folders it may use (ck_layers_check,
# at the end of configuring, refuses any other link), so no root reaches
# upward through a link either. Tests, tools and the test data keep the whole
# source tree for themselves.

# The core: the machine's map, each folder over the ones it drives.
set(CK_LAYER_USES_cpu "")
set(CK_LAYER_USES_disc "")
set(CK_LAYER_USES_console "cpu;disc")
set(CK_LAYER_USES_game "console;cpu;disc")
# The front end, top to bottom: app over screens over movie over host and ui.
set(ck_core_folders "game;console;cpu;disc")
set(CK_LAYER_USES_platform "")
set(CK_LAYER_USES_ui "platform")
set(CK_LAYER_USES_host "platform;${ck_core_folders}")
set(CK_LAYER_USES_movie "host;ui;platform;${ck_core_folders}")
set(CK_LAYER_USES_screens "movie;host;ui;platform;${ck_core_folders}")
set(CK_LAYER_USES_app "screens;movie;host;ui;platform;${ck_core_folders}")
# The second program: its pages on the gfx kit.
set(CK_LAYER_USES_installer "ui;platform")

# ck_layer(TARGET FOLDER): TARGET is a library of FOLDER; it compiles with, and
# publishes, that folder's include root.
function(ck_layer target folder)
    if(NOT DEFINED CK_LAYER_USES_${folder})
        message(FATAL_ERROR "${folder}/ is not in the layer map (cmake/layers.cmake)")
    endif()
    set(root ${CMAKE_BINARY_DIR}/layers/${folder})
    get_property(made GLOBAL PROPERTY CK_LAYER_ROOT_${folder})
    if(NOT made)
        # Made afresh at every configure, so a folder the map no longer allows
        # leaves the root (the links only are removed, never what they point at).
        file(MAKE_DIRECTORY ${root})
        file(GLOB old LIST_DIRECTORIES true ${root}/*)
        if(old)
            file(REMOVE ${old})
        endif()
        foreach(dir ${folder} ${CK_LAYER_USES_${folder}})
            file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${root}/${dir} SYMBOLIC)
        endforeach()
        set_property(GLOBAL PROPERTY CK_LAYER_ROOT_${folder} TRUE)
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${root})
    else()
        target_include_directories(${target} PUBLIC ${root})
    endif()
    set_property(TARGET ${target} PROPERTY CK_LAYER ${folder})
    set_property(GLOBAL APPEND PROPERTY CK_LAYER_TARGETS ${target})
endfunction()

# Every layer library links only libraries of its own folder or of folders it
# may use; libraries outside the map (system ones, SDL, zlib) are free.
function(ck_layers_check)
    get_property(targets GLOBAL PROPERTY CK_LAYER_TARGETS)
    foreach(t ${targets})
        get_target_property(folder ${t} CK_LAYER)
        set(links "")
        foreach(p LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            get_target_property(l ${t} ${p})
            if(l)
                list(APPEND links ${l})
            endif()
        endforeach()
        foreach(l ${links})
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
            if(NOT TARGET ${l})
                continue()
            endif()
            get_target_property(other ${l} CK_LAYER)
            if(other AND NOT other STREQUAL folder AND NOT other IN_LIST CK_LAYER_USES_${folder})
                message(FATAL_ERROR "${t} (${folder}/) links ${l} (${other}/), a layer ${folder}/ may not use "
                                    "(cmake/layers.cmake)")
            endif()
        endforeach()
    endforeach()
endfunction()
