# Writes a C++ source holding files as byte arrays:
#   cmake -DOUT=file.cpp -DNAME=prefix -DFILES="a|b|c" -DHEADER=path/to/decl.h -P embed_files.cmake
# gives `const unsigned char* const prefix_data[]` and `const uint32_t prefix_size[]`
# in the order of FILES (the header declares them with their count).
string(REPLACE "|" ";" FILES "${FILES}")
set(body "// Generated from the files named below; do not edit.\n#include \"${HEADER}\"\n\n")
# CMake's expressions have no {n} count: one row of 24 bytes spelled out
string(REPEAT "0x..," 24 row)
set(datas "")
set(sizes "")
set(i 0)
foreach(f ${FILES})
    file(READ ${f} hex HEX)
    file(SIZE ${f} size)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "(${row})" "\\1\n" bytes "${bytes}")
    get_filename_component(short ${f} NAME)
    string(APPEND body "// ${short}\nstatic const unsigned char ${NAME}_${i}[] = {\n${bytes}};\n\n")
    string(APPEND datas "${NAME}_${i}, ")
    string(APPEND sizes "${size}u, ")
    math(EXPR i "${i} + 1")
endforeach()
string(APPEND body "const unsigned char* const ${NAME}_data[] = {${datas}};\n")
string(APPEND body "const uint32_t ${NAME}_size[] = {${sizes}};\n")
file(WRITE ${OUT}.tmp "${body}")
file(RENAME ${OUT}.tmp ${OUT})
