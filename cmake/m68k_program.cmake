# ck_m68k_program(OUT SOURCE ADDRESS): assembles a 68000 source with Debian's
# m68k binutils and links it at ADDRESS into the raw image OUT. Sources may
# `.include` the *.inc files beside them.
function(ck_m68k_program out source address)
    get_filename_component(stem ${out} NAME_WE)
    get_filename_component(dir ${out} DIRECTORY)
    get_filename_component(src_dir ${source} DIRECTORY)
    file(GLOB includes ${src_dir}/*.inc)
    add_custom_command(
        OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND m68k-linux-gnu-as -m68000 -I ${src_dir} -o ${dir}/${stem}.o ${source}
        COMMAND m68k-linux-gnu-ld -Ttext=${address} -e ${address} -o ${dir}/${stem}.elf ${dir}/${stem}.o
        COMMAND m68k-linux-gnu-objcopy -O binary -j .text ${dir}/${stem}.elf ${out}
        DEPENDS ${source} ${includes}
        COMMENT "Assembling ${stem}"
        VERBATIM)
endfunction()
