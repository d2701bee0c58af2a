# KDX_RELEASE: the build that tools/make-release.sh makes. It is stripped and
# carries neither a time stamp nor a path of the machine that built it, so
# the same sources and image give the same bytes in any build folder.
option(KDX_RELEASE "Build the stripped, reproducible release" OFF)

if(KDX_RELEASE)
  # __FILE__ and the assembler's file names become relative to the project;
  # the build folder is mapped after the sources because it may lie inside
  # them and the last matching map wins.
  add_compile_options(
      "$<$<COMPILE_LANGUAGE:C,CXX,ASM>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=>"
      "$<$<COMPILE_LANGUAGE:C,CXX,ASM>:-ffile-prefix-map=${CMAKE_BINARY_DIR}/=>")
  # No symbols or debug sections, and a PE time stamp of zero.
  add_link_options(-s -Wl,--no-insert-timestamp)
endif()
