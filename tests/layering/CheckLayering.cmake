# Fails when a source of the product includes a header of a layer above its
# own. Each folder may include its own headers and those of the folders
# listed before it; tools, bench and tests may include anything, so they are
# not checked.
# cmake -DROOT=<source tree> -P CheckLayering.cmake
set(layers framework usb engine ui)

set(below "")
set(checked 0)
foreach(layer IN LISTS layers)
  list(APPEND below ${layer})
  file(GLOB_RECURSE sources ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp ${ROOT}/${layer}/*.rc)
  foreach(source IN LISTS sources)
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"/]+)/.*$" "\\1" folder "${line}")
      if(folder STREQUAL "..")
        continue()  # the resource script's ../resource.h, inside ui/
      endif()
      list(FIND below ${folder} index)
      if(index EQUAL -1)
        file(RELATIVE_PATH name ${ROOT} ${source})
        message(SEND_ERROR "${name} includes a header of ${folder}/: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no sources found under ${ROOT}: the check itself is broken")
endif()
message(STATUS "${checked} sources checked")
