# Fails when an object compiled for a wider instruction set defines a symbol the linker may
# merge with a baseline copy elsewhere (a weak or unique symbol, as inline functions and
# template instances are): the program could then run that wider code on a processor without
# it. Only Eigen's instances under the source's own namespace (NAMESPACE) are allowed.
# Usage: cmake -DNM=<nm> -DNAMESPACE=<name> "-DOBJECTS=<objects>" -P CheckWideSymbols.cmake
foreach(object IN LISTS OBJECTS)
  if(NOT object MATCHES "_avx2\\.cpp\\.o$")
    continue()
  endif()
  execute_process(COMMAND ${NM} --defined-only ${object} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot list the symbols of ${object}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(bad "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-f]* [WVuiv] (.*)$")
      set(name ${CMAKE_MATCH_1})
      if(NOT name MATCHES "${NAMESPACE}" AND NOT name STREQUAL "DW.ref.__gxx_personality_v0")
        string(APPEND bad "\n  ${name}")
      endif()
    endif()
  endforeach()
  if(bad)
    message(FATAL_ERROR "${object} defines symbols that may be merged with baseline code:${bad}")
  endif()
endforeach()
