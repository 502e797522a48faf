# install_compressed(SOURCE DESTINATION): installs SOURCE gzipped, as Debian
# wants manual pages and changelogs. gzip -9n: the best compression and no
# time stamp, so the same sources give the same files.
find_program(GZIP gzip REQUIRED)
function(install_compressed source destination)
  get_filename_component(name ${source} NAME)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${GZIP} -9n -c ${source} > ${output}
    DEPENDS ${source})
  string(MAKE_C_IDENTIFIER "compressed_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${output})
  install(FILES ${output} DESTINATION ${destination})
endfunction()
