# tarvex_add_resources(target folder name): an object library `target` holding every file of the
# prefix folders below `folder` as Qt resources. Each folder becomes the resource prefix of the same
# name, with the file name as alias. SVG icons are rendered to PNG at build time at their own size and
# at double size ("name@2x") and are named without suffix; other files are compiled in as they stand.
# An object library, so that the resources' static initialisers reach every program and test that
# names it.
function(tarvex_add_resources target folder name)
  set(qrc "<!DOCTYPE RCC><RCC version=\"1.0\">\n")
  set(generated)
  # Every folder below `folder`, at any depth, is a prefix of its own ("Icons/Connection" gives
  # ":/Icons/Connection/..."); files directly in `folder` are not resources.
  file(GLOB_RECURSE all LIST_DIRECTORIES false CONFIGURE_DEPENDS RELATIVE ${folder} ${folder}/*)
  set(prefixes)
  foreach(relative IN LISTS all)
    get_filename_component(dir ${relative} DIRECTORY)
    if(dir)
      list(APPEND prefixes ${dir})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES prefixes)
  list(SORT prefixes)
  foreach(prefix IN LISTS prefixes)
    string(APPEND qrc "<qresource prefix=\"/${prefix}\">\n")
    file(GLOB files LIST_DIRECTORIES false CONFIGURE_DEPENDS ${folder}/${prefix}/*)
    list(SORT files)
    foreach(file IN LISTS files)
      get_filename_component(fileName ${file} NAME_WE)
      get_filename_component(fullName ${file} NAME)
      get_filename_component(ext ${file} LAST_EXT)
      if(ext STREQUAL ".svg")
        set(png1 ${CMAKE_CURRENT_BINARY_DIR}/png/${prefix}/${fileName}.png)
        set(png2 ${CMAKE_CURRENT_BINARY_DIR}/png/${prefix}/${fileName}@2x.png)
        add_custom_command(OUTPUT ${png1} ${png2}
          COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:svg2png> ${file} ${png1} ${png2}
          DEPENDS svg2png ${file}
          COMMENT "Rendering ${prefix}/${fullName}" VERBATIM)
        string(APPEND qrc "  <file alias=\"${fileName}\">${png1}</file>\n")
        string(APPEND qrc "  <file alias=\"${fileName}@2x\">${png2}</file>\n")
        list(APPEND generated ${png1} ${png2})
      else()
        string(APPEND qrc "  <file alias=\"${fullName}\">${file}</file>\n")
      endif()
    endforeach()
    string(APPEND qrc "</qresource>\n")
  endforeach()
  string(APPEND qrc "</RCC>\n")
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}.qrc CONTENT "${qrc}" @ONLY)

  add_custom_target(${target}_images DEPENDS ${generated})
  qt5_add_resources(rccSources ${CMAKE_CURRENT_BINARY_DIR}/${name}.qrc)
  set_source_files_properties(${rccSources} PROPERTIES OBJECT_DEPENDS "${generated}")
  add_library(${target} OBJECT ${rccSources})
  add_dependencies(${target} ${target}_images)
  target_link_libraries(${target} PUBLIC Qt5::Core)
endfunction()
