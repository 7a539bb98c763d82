# Helpers shared by the folders' CMakeLists.

# The standard headers that most of the program's modules include, precompiled once for each
# library: reading them is a third of compiling a typical module.
set(QUOREL_PRECOMPILED_STD <algorithm> <array> <climits> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
  <initializer_list> <limits> <new> <string> <string_view> <utility> <vector>)

# quorel_library(name [EXCLUDE subfolder...] deps...): a static library of every .cpp below the
# folder but those of the subfolders named. Includes are written from the repository root
# ("store/containers/list.h").
function(quorel_library name)
  cmake_parse_arguments(PARSE_ARGV 1 lib "" "" "EXCLUDE")
  set(ARGN ${lib_UNPARSED_ARGUMENTS})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(folder ${lib_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}/")
  endforeach()
  if(NOT sources)
    # A folder whose modules have not been written yet still gives a library to link.
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_precompile_headers(${name} PRIVATE ${QUOREL_PRECOMPILED_STD})
  if(ARGN)
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
endfunction()
