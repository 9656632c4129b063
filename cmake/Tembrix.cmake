# Build helpers shared by every area of the tree.

# Warnings and sanitizer flags for our own targets only; third-party code keeps its own.
add_library(tembrix_options INTERFACE)
target_compile_options(tembrix_options INTERFACE -Wall -Wextra)
target_include_directories(tembrix_options INTERFACE ${PROJECT_SOURCE_DIR})
if(TEMBRIX_SANITIZE)
  target_compile_options(tembrix_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                   -fno-sanitize-recover=undefined)
  target_link_options(tembrix_options INTERFACE -fsanitize=address,undefined)
endif()

# Adds every immediate subfolder of the current source folder that has a CMakeLists.txt,
# so a new area needs no edit of its parent.
function(tembrix_add_subdirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# tembrix_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
function(tembrix_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    # An area whose code has not arrived yet: a name others can already link to.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE tembrix_options ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC tembrix_options ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# tembrix_test(<name> SOURCES ... [DEPS ...] [LABELS ...] [RESOURCE_LOCK ...])
# One GoogleTest binary; its cases are registered with ctest one by one at test time.
# RESOURCE_LOCK names what its cases may not share with other tests at once ("control_port":
# the fixed control port 8788).
function(tembrix_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS;RESOURCE_LOCK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tembrix_options ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  if(ARG_RESOURCE_LOCK)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS "${ARG_LABELS}" RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# tembrix_bench(<name> SOURCES ... [DEPS ...]): built by default, run on demand.
function(tembrix_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tembrix_options ${ARG_DEPS} benchmark::benchmark)
endfunction()
