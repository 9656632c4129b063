# Build helpers shared by every area of the tree.

# The C library picks forms of exp, log, pow, sin, cos and their kin that use fused
# multiply-adds on processors that have them, and those round differently in the last bit.
# Sound must not depend on the processor, so the program (program/main/main.cpp) and the
# tests run with this mask of the C library's tunables, which leaves the baseline forms.
set(TEMBRIX_BASELINE_TUNABLES "glibc.cpu.hwcaps=-FMA,-FMA4")

# Warnings and sanitizer flags for our own targets only; third-party code keeps its own.
add_library(tembrix_options INTERFACE)
target_compile_options(tembrix_options INTERFACE -Wall -Wextra)
target_include_directories(tembrix_options INTERFACE ${PROJECT_SOURCE_DIR})
if(TEMBRIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TEMBRIX_FUZZ needs clang (scripts/fuzz sets it)")
  endif()
  # Coverage for the fuzzer and the sanitizers over all of our code; the fuzzer's main is
  # linked into the fuzz programs only. Without the check of dynamic types: Debian's V8 (the
  # community plugins' sandbox) is built without type information, so that check cannot link
  # against it and reports V8's own objects as it calls into the library code we instantiate.
  target_compile_options(tembrix_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=vptr
                                                   -fno-omit-frame-pointer)
  target_link_options(tembrix_options INTERFACE -fsanitize=address,undefined)
endif()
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
  file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  # A folder is one library and so one layer: the include check compares folders, and two
  # libraries in one folder would let the lower one include the higher one's headers.
  string(MAKE_C_IDENTIFIER "${dir}" dir_id)
  get_property(other GLOBAL PROPERTY TEMBRIX_LAYER_OWNER_${dir_id})
  if(other)
    message(FATAL_ERROR "${dir} holds two libraries, ${other} and ${name}: give each its own folder")
  endif()
  set_property(GLOBAL PROPERTY TEMBRIX_LAYER_OWNER_${dir_id} ${name})
  set_property(GLOBAL APPEND PROPERTY TEMBRIX_LAYER_TARGETS ${name})
  set_property(GLOBAL PROPERTY TEMBRIX_LAYER_DIR_${name} ${dir})
  if(NOT ARG_SOURCES)
    # An area whose code has not arrived yet: a name others can already link to.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE tembrix_options ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC tembrix_options ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  # Batched sources parse the heavy shared headers once per batch rather than once per source.
  # It asks that helpers local to a source have names of their own in their library; a helper
  # two sources both need belongs in a header.
  if(TEMBRIX_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TEMBRIX_UNITY_BATCH})
    set_property(GLOBAL APPEND PROPERTY TEMBRIX_UNITY_TARGETS ${name})
  endif()
endfunction()

# tembrix_test(<name> SOURCES ... [DEPS ...] [LABELS ...] [RESOURCE_LOCK ... [LOCKED_CASES ...]]
#              [ALONE_CASES ...] [COST <seconds>])
# One GoogleTest binary; its cases are registered with ctest at test time, one entry per suite.
# COST is about how long one of its suites takes: a run without timings of an earlier run (a
# fresh build, as in CI) starts the costliest first, so the long suites, and the chain of suites
# that wait for one another under a lock, do not begin at the end of the run.
# RESOURCE_LOCK names what its cases may not share with other tests at once ("control_port":
# the fixed control port 8788); with LOCKED_CASES (a GoogleTest filter, e.g. "Idle.*:Port.*")
# only the matching cases hold it (in entries of their own), and the others run beside any test.
# ALONE_CASES (a filter) names cases that each need a process of their own; say why beside it.
# The compile options of test sources.
function(tembrix_test_options name)
  # Test sources are checks around calls into the optimised libraries; optimising them for
  # debugging compiles about a third faster and keeps their run time. (Benchmarks stay -O2.)
  if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo" OR CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(${name} PRIVATE -Og)
  endif()
endfunction()

function(tembrix_test name)
  cmake_parse_arguments(ARG "" "COST" "SOURCES;DEPS;LABELS;RESOURCE_LOCK;LOCKED_CASES;ALONE_CASES" ${ARGN})
  # Each test program turns the edit wrapper's reach check on (tests/support/reach_check.cpp).
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/reach_check.cpp)
  # fmt for every test, so each one compiles with the macros of the shared precompiled header.
  target_link_libraries(${name} PRIVATE tembrix_options ${ARG_DEPS} fmt::fmt GTest::gtest GTest::gtest_main)
  tembrix_test_options(${name})
  # Test sources batch like the libraries' (see tembrix_library): fixtures and helpers local to
  # a source need names of their own in their test program.
  if(TEMBRIX_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TEMBRIX_UNITY_BATCH})
    set_property(GLOBAL APPEND PROPERTY TEMBRIX_UNITY_TARGETS ${name})
  endif()
  if(TARGET tembrix_test_pch)
    target_precompile_headers(${name} REUSE_FROM tembrix_test_pch)
  endif()
  # Tests never reach the online sound library, the kit packs, the cloud service, the usage
  # endpoint or the update host: those about them point them at a server of their own, and the
  # rest find a closed local port.
  # Each entry runs under env(1) with them, and so does the listing of its cases.
  # They also run with the C library's fused multiply-add forms masked off, as the program does,
  # and what a case writes into the music folder without a folder of its own goes into the
  # build's, never the user's (each entry's own settings folder: cmake/TembrixTestSuites.cmake).
  set(emulator "env;GLIBC_TUNABLES=${TEMBRIX_BASELINE_TUNABLES};XDG_MUSIC_DIR=${CMAKE_BINARY_DIR}/test-music;TEMBRIX_SOUNDS_URL=off;TEMBRIX_PACKS_URL=file:///nonexistent/tembrix-test-packs/;TEMBRIX_CLOUD=http://127.0.0.1:9;TEMBRIX_ANALYTICS_URL=http://127.0.0.1:9/batch/;TEMBRIX_UPDATE_HOST=https://127.0.0.1:9")
  # A hung test fails on its own after ten minutes (the longest suite takes about a minute on
  # two cores) and names itself, instead of holding the whole run until it is killed.
  set(args LIST_TIMEOUT 60 TIMEOUT 600)
  if(ARG_COST)
    list(APPEND args COST ${ARG_COST})
  endif()
  # A program that starts screenshot runs has the demo song's audio made first, once for the
  # whole test run (tests/support/CMakeLists.txt).
  if("tembrix_test_shots" IN_LIST ARG_DEPS)
    list(APPEND args FIXTURES demo_audio)
  endif()
  if(ARG_RESOURCE_LOCK)
    list(APPEND args LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  if(ARG_RESOURCE_LOCK AND ARG_LOCKED_CASES)
    string(REPLACE ";" ":" cases "${ARG_LOCKED_CASES}")
    list(APPEND args LOCKED "${cases}")
  endif()
  if(ARG_ALONE_CASES)
    string(REPLACE ";" ":" cases "${ARG_ALONE_CASES}")
    list(APPEND args ALONE "${cases}")
  endif()
  # One ctest entry per suite, listed at test time once the program is built
  # (cmake/TembrixTestSuites.cmake); the list is written again when the program, this file or
  # the script is newer than it.
  set(script "${PROJECT_SOURCE_DIR}/cmake/TembrixTestSuites.cmake")
  set(program "$<TARGET_FILE:${name}>")
  set(list "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  set(include "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  set(call "")
  foreach(word PROGRAM "${program}" WORKING_DIR "${CMAKE_CURRENT_BINARY_DIR}" OUTPUT "${list}" ${args}
          LABELS ${ARG_LABELS} EMULATOR ${emulator})
    string(APPEND call " [==[${word}]==]")
  endforeach()
  file(GENERATE OUTPUT "${include}" CONTENT
"if(EXISTS \"${program}\")
  if(NOT EXISTS \"${list}\" OR NOT \"${list}\" IS_NEWER_THAN \"${program}\" OR
     NOT \"${list}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\" OR
     NOT \"${list}\" IS_NEWER_THAN \"${script}\")
    include(\"${script}\")
    tembrix_add_suites(${call})
  endif()
  include(\"${list}\")
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include}")
endfunction()

# tembrix_bench(<name> SOURCES ... [DEPS ...]): built by default, run on demand.
function(tembrix_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tembrix_options ${ARG_DEPS} benchmark::benchmark)
  # Benchmark sources batch like the libraries' (see tembrix_library) and share one
  # precompiled header (bench/CMakeLists.txt).
  if(TEMBRIX_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TEMBRIX_UNITY_BATCH})
    set_property(GLOBAL APPEND PROPERTY TEMBRIX_UNITY_TARGETS ${name})
  endif()
  # (The header is C++ only: a program with C sources compiles without it.)
  list(FILTER ARG_SOURCES INCLUDE REGEX "\\.c$")
  if(TARGET tembrix_bench_pch AND NOT ARG_SOURCES)
    target_precompile_headers(${name} REUSE_FROM tembrix_bench_pch)
  endif()
endfunction()

# Evens out the batches of every batched target, once all of them and their batch sizes are
# set. Each batch repeats the template work of the headers its sources share (several seconds),
# so a last batch of a few sources costs nearly as much as a full one: when it would hold under
# a quarter of the batch size, its sources join the other batches instead (17 sources at 16 a
# batch compile as one batch of 17, 38 at 32 as one of 38, 70 at 32 as two of 35).
function(tembrix_fold_small_batches)
  get_property(targets GLOBAL PROPERTY TEMBRIX_UNITY_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(size ${t} UNITY_BUILD_BATCH_SIZE)
    get_target_property(sources ${t} SOURCES)
    get_target_property(dir ${t} SOURCE_DIR)
    set(n 0)
    foreach(s IN LISTS sources)
      if(NOT s MATCHES "\\.(cpp|cc|cxx)$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${dir})
      # Sources kept out of batches, or given flags of their own (which CMake compiles alone).
      set(alone OFF)
      foreach(p SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
        get_source_file_property(v ${s} TARGET_DIRECTORY ${t} ${p})
        if(v)
          set(alone ON)
        endif()
      endforeach()
      if(NOT alone)
        math(EXPR n "${n} + 1")
      endif()
    endforeach()
    if(size LESS_EQUAL 0 OR n LESS_EQUAL size)
      continue()
    endif()
    math(EXPR batches "(${n} + ${size} - 1) / ${size}")
    math(EXPR last "${n} - (${batches} - 1) * ${size}")
    math(EXPR quarter "${size} / 4")
    if(last LESS quarter)
      math(EXPR batches "${batches} - 1")
      math(EXPR even "(${n} + ${batches} - 1) / ${batches}")
      set_target_properties(${t} PROPERTIES UNITY_BUILD_BATCH_SIZE ${even})
    endif()
  endforeach()
endfunction()

# tembrix_share_library_headers(<library>...): one precompiled header per set of compile options
# among the given libraries, holding the standard headers most sources include, fmt and the JSON
# library, which each batch otherwise parses on its own (a few seconds a batch). GCC refuses the
# header to a library with other processor options or definitions (-pthread's _REENTRANT, which
# some pkg-config flags carry): leave those out. Called once, after the libraries have their
# options.
function(tembrix_share_library_headers)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  set(host ${PROJECT_BINARY_DIR}/library_pch_host.cpp)
  file(CONFIGURE OUTPUT ${host} CONTENT "// Holds a precompiled header the libraries reuse.\n")
  foreach(t IN LISTS ARGN)
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "STATIC_LIBRARY")
      continue()
    endif()
    get_target_property(options ${t} COMPILE_OPTIONS)
    if(NOT options)
      set(options "")
    endif()
    string(MAKE_C_IDENTIFIER "${options}" set)
    set(pch tembrix_library_pch${set})
    if(NOT TARGET ${pch})
      add_library(${pch} STATIC ${host})
      target_link_libraries(${pch} PRIVATE tembrix_options fmt::fmt nlohmann_json::nlohmann_json)
      target_compile_options(${pch} PRIVATE ${options})
      target_precompile_headers(${pch} PRIVATE <nlohmann/json.hpp> <fmt/format.h> <algorithm> <array> <atomic>
                                <chrono> <cmath> <cstdint> <filesystem> <functional> <map> <memory> <mutex>
                                <optional> <span> <string> <string_view> <utility> <vector>)
    endif()
    # fmt's definitions for every library, so each one compiles with the macros of the header.
    target_link_libraries(${t} PRIVATE fmt::fmt)
    target_precompile_headers(${t} REUSE_FROM ${pch})
    # A source with options of its own would take the header's optimisation with it.
    get_target_property(sources ${t} SOURCES)
    foreach(s IN LISTS sources)
      get_source_file_property(own ${s} TARGET_DIRECTORY ${t} COMPILE_OPTIONS)
      if(own)
        set_source_files_properties(${s} TARGET_DIRECTORY ${t} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endforeach()
endfunction()

# The libraries of our own code that `name` links to, directly or through others.
function(tembrix_linked_closure name out)
  get_property(ours GLOBAL PROPERTY TEMBRIX_LAYER_TARGETS)
  set(seen "")
  set(todo ${name})
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen OR NOT t IN_LIST ours)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(type ${t} TYPE)
    get_target_property(links ${t} INTERFACE_LINK_LIBRARIES)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(private ${t} LINK_LIBRARIES)
      list(APPEND links ${private})
    endif()
    foreach(l IN LISTS links)
      # Private links reach the interface list as $<LINK_ONLY:name>.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
      list(APPEND todo ${l})
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Makes every library folder check, at build time, that its sources include only headers of
# the folders of the libraries it links: a header of a higher layer fails the build, not just
# the design. Each folder holds one library (tembrix_library refuses a second), so the folders
# compared are the layers. Called once, after every library is declared.
function(tembrix_check_layers)
  get_property(targets GLOBAL PROPERTY TEMBRIX_LAYER_TARGETS)
  set(dirs "")
  foreach(t IN LISTS targets)
    get_property(d GLOBAL PROPERTY TEMBRIX_LAYER_DIR_${t})
    list(APPEND dirs ${d})
  endforeach()
  # A library folder holds no other library: a folder inside it reads as part of it, while its
  # layer is its own. Libraries of one family sit side by side in a plain folder instead
  # (engine/modules/<name>, engine/tonecast/<stage>).
  set(nested "")
  foreach(t IN LISTS targets)
    get_property(d GLOBAL PROPERTY TEMBRIX_LAYER_DIR_${t})
    foreach(o IN LISTS targets)
      get_property(od GLOBAL PROPERTY TEMBRIX_LAYER_DIR_${o})
      string(FIND "${od}" "${d}/" at)
      if(at EQUAL 0)
        string(APPEND nested "\n  ${od} (${o}) lies inside ${d}, the folder of ${t}")
      endif()
    endforeach()
  endforeach()
  if(nested)
    message(FATAL_ERROR "a library folder holds another library:${nested}\n"
                        "give the inner library a folder of its own beside the outer one")
  endif()
  # A sanitizer tree builds the same sources as the normal tree beside it, whose build checks
  # their includes; there the checks would only hold back the first compiles.
  if(TEMBRIX_SANITIZE)
    return()
  endif()
  foreach(t IN LISTS targets)
    get_property(d GLOBAL PROPERTY TEMBRIX_LAYER_DIR_${t})
    tembrix_linked_closure(${t} closure)
    set(allowed "")
    foreach(c IN LISTS closure)
      get_property(cd GLOBAL PROPERTY TEMBRIX_LAYER_DIR_${c})
      list(APPEND allowed ${cd})
    endforeach()
    string(MAKE_C_IDENTIFIER ${d} id)
    set(stamp ${PROJECT_BINARY_DIR}/layers/${id}.ok)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${d}/*.h ${PROJECT_SOURCE_DIR}/${d}/*.cpp)
    add_custom_command(OUTPUT ${stamp}
                       COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DDIR=${d} "-DALLOWED=${allowed}"
                               "-DOWNERS=${dirs}" -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
                       DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake
                       COMMENT "Checking the includes of ${d} against its libraries" VERBATIM)
    add_custom_target(layers_${id} DEPENDS ${stamp})
    add_dependencies(${t} layers_${id})
  endforeach()
endfunction()
