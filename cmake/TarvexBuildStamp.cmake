# The time a program was built, for its About box.
#
# tarvex_build_stamp(target source): `source` becomes a source of the program `target` that holds the
# time it was built (WriteBuildStamp.cmake). The build writes it anew whenever a library or object the
# program is linked from has changed, that is whenever the program is linked again, and just before
# that link: so the time is the program's own, and a build that finds the program up to date writes
# nothing and links nothing again. Nothing else is linked with it.
#
# tarvex_build_stamp_depends(target): collects those libraries and objects, once every target exists.
set(TARVEX_BUILD_STAMP_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/WriteBuildStamp.cmake)

function(tarvex_build_stamp target source)
  add_custom_command(OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${source} -P ${TARVEX_BUILD_STAMP_SCRIPT}
    DEPENDS ${TARVEX_BUILD_STAMP_SCRIPT} $<GENEX_EVAL:$<TARGET_PROPERTY:${target},TARVEX_LINKED_FROM>>
    COMMENT "Stamping the build time of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
endfunction()

function(tarvex_build_stamp_depends target)
  set(pending ${target})
  set(seen)
  set(inputs)
  while(pending)
    list(POP_FRONT pending current)
    set(links)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(values ${current} ${property})
      if(values)
        list(APPEND links ${values})
      endif()
    endforeach()
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(NOT TARGET ${link} OR link IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${link})
      get_target_property(imported ${link} IMPORTED)
      if(imported)
        continue()
      endif()
      get_target_property(type ${link} TYPE)
      if(type STREQUAL "OBJECT_LIBRARY")
        list(APPEND inputs "$<TARGET_OBJECTS:${link}>")
      elseif(type MATCHES "^(STATIC|SHARED|MODULE)_LIBRARY$")
        list(APPEND inputs "$<TARGET_FILE:${link}>")
      endif()
      list(APPEND pending ${link})
    endforeach()
  endwhile()
  set_property(TARGET ${target} PROPERTY TARVEX_LINKED_FROM "${inputs}")
endfunction()
