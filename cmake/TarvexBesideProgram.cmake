# tarvex_copy_beside_program(target file): copies file into the folder where the program `target` is
# built, where the program looks for it at run time. Copied at configure time, and again by any build
# after the file has changed, since CMake watches what configure_file reads.
function(tarvex_copy_beside_program target file)
  get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT folder)
    get_target_property(folder ${target} BINARY_DIR)
  endif()
  get_filename_component(name ${file} NAME)
  configure_file(${file} ${folder}/${name} COPYONLY)
endfunction()
