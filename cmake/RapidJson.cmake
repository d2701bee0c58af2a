# RapidJSON, header-only, from Debian's rapidjson-dev (tools/install-deps.sh).
# Its headers are in /usr/include, which the MinGW build must not search:
# the glibc headers there would stand in for the Windows ones. The target
# `rapidjson` puts a folder of the build on the include path that holds
# nothing but a link to the library's own folder.
find_path(KDX_RAPIDJSON_INCLUDE_DIR rapidjson/reader.h
          PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT KDX_RAPIDJSON_INCLUDE_DIR)
  message(FATAL_ERROR "RapidJSON not found (rapidjson/reader.h). Run tools/install-deps.sh, "
                      "which installs every Debian package the build and the tests need, "
                      "then configure again.")
endif()
set(KDX_RAPIDJSON_LINK_DIR ${CMAKE_BINARY_DIR}/rapidjson-include)
file(MAKE_DIRECTORY ${KDX_RAPIDJSON_LINK_DIR})
file(CREATE_LINK ${KDX_RAPIDJSON_INCLUDE_DIR}/rapidjson ${KDX_RAPIDJSON_LINK_DIR}/rapidjson
     SYMBOLIC)
add_library(rapidjson INTERFACE)
target_include_directories(rapidjson SYSTEM INTERFACE ${KDX_RAPIDJSON_LINK_DIR})
