# Registers a GoogleTest program's cases with ctest one entry per suite (tembrix_test in
# Tembrix.cmake). Read by ctest at test time, when the program is newer than the list written
# here: every ctest entry is a process of its own, and a test program that links the media
# library spends 40-130 ms loading its shared libraries before its first case, so a suite's
# cases share one process.
#
# An entry is named after its program and suite ("dsp_tests/Suite", ".../Prefix/Suite" for a
# parameterised suite, ".../Suite/0" for a typed one; programs share some suite names) and runs
# "--gtest_filter=Suite.*". When the program has locked cases (LOCKED, a GoogleTest filter) and
# a suite mixes them with free ones, the free cases keep the suite's name and the locked ones
# are ".../Suite.locked", which alone holds LOCK. A case that needs a process of its own (ALONE,
# a filter) is an entry of its own, ".../Suite.Case". A disabled suite or case is listed as a
# disabled entry and never started.

# Bracket-quotes one argument of the written list.
function(tembrix_suites_quote out value)
  set(${out} "[==[${value}]==]" PARENT_SCOPE)
endfunction()

# Runs the program's listing (with an optional filter) and sets <prefix>_suites to its suites
# in their order and <prefix>_cases_<index> to each one's cases.
function(tembrix_suites_list prefix filter)
  set(args --gtest_list_tests)
  if(filter)
    list(APPEND args "--gtest_filter=${filter}")
  endif()
  execute_process(COMMAND ${ARG_EMULATOR} "${ARG_PROGRAM}" ${args}
                  WORKING_DIRECTORY "${ARG_WORKING_DIR}" TIMEOUT ${ARG_LIST_TIMEOUT}
                  OUTPUT_VARIABLE output RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the cases of ${ARG_PROGRAM} failed (${result}):\n${output}")
  endif()
  # Names hold none of these; a parameter's printed value may, and it would split the list.
  string(REGEX REPLACE "[][;\\\\]" "_" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(suites "")
  set(index -1)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
      math(EXPR index "${index} + 1")
      list(APPEND suites "${CMAKE_MATCH_1}")
      set(${prefix}_cases_${index} "" PARENT_SCOPE)
      set(cases "")
    elseif(index GREATER -1 AND line MATCHES "^  ([^ #]+)( +#.*)?$")
      list(APPEND cases "${CMAKE_MATCH_1}")
      set(${prefix}_cases_${index} "${cases}" PARENT_SCOPE)
    endif()
  endforeach()
  set(${prefix}_suites "${suites}" PARENT_SCOPE)
endfunction()

# The full names of the cases a filter picks.
function(tembrix_suites_names out filter)
  set(names "")
  if(filter)
    tembrix_suites_list(picked "${filter}")
    set(i 0)
    foreach(suite IN LISTS picked_suites)
      foreach(case IN LISTS picked_cases_${i})
        list(APPEND names "${suite}.${case}")
      endforeach()
      math(EXPR i "${i} + 1")
    endforeach()
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

function(tembrix_add_suites)
  cmake_parse_arguments(ARG "" "PROGRAM;WORKING_DIR;OUTPUT;LIST_TIMEOUT;TIMEOUT;COST;LOCK;LOCKED;ALONE"
                        "EMULATOR;LABELS;FIXTURES" ${ARGN})
  if(NOT EXISTS "${ARG_PROGRAM}")
    message(FATAL_ERROR "No test program at ${ARG_PROGRAM}")
  endif()
  tembrix_suites_list(all "")
  tembrix_suites_names(locked_names "${ARG_LOCKED}")
  tembrix_suites_names(alone_names "${ARG_ALONE}")

  # The properties every entry carries. A suite that skips all its cases reads as skipped; one
  # that fails a case reads as failed even when others skipped (so the pattern asks that no
  # failure follows the skipped list), and one whose other cases pass reads as passed.
  tembrix_suites_quote(dir "${ARG_WORKING_DIR}")
  set(skipped "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n")
  string(APPEND skipped "(\\[  SKIPPED \\] [^\n]*\n)*([^[]|$)")
  tembrix_suites_quote(skipped "${skipped}")
  set(common "WORKING_DIRECTORY ${dir} SKIP_REGULAR_EXPRESSION \"\${tembrix_skipped}\" TIMEOUT ${ARG_TIMEOUT}")
  if(ARG_LABELS)
    tembrix_suites_quote(labels "${ARG_LABELS}")
    string(APPEND common " LABELS ${labels}")
  endif()
  if(ARG_COST)
    string(APPEND common " COST ${ARG_COST}")
  endif()
  if(ARG_FIXTURES)
    tembrix_suites_quote(fixtures "${ARG_FIXTURES}")
    string(APPEND common " FIXTURES_REQUIRED ${fixtures}")
  endif()
  get_filename_component(program "${ARG_PROGRAM}" NAME)
  set(command "")
  foreach(word IN LISTS ARG_EMULATOR ARG_PROGRAM)
    tembrix_suites_quote(word "${word}")
    string(APPEND command " ${word}")
  endforeach()

  set(script "set(tembrix_skipped ${skipped})\n")
  # Each entry has a user settings folder of its own in the build (what lies there whatever
  # TEMBRIX_SETTINGS_DIR says: the assistant's monthly spend, the plugin scan cache), so no case
  # reads or writes the user's, nor another entry's running at the same time.
  macro(tembrix_suites_entry entry filter extra)
    tembrix_suites_quote(name "${program}/${entry}")
    tembrix_suites_quote(quoted_filter "--gtest_filter=${filter}")
    tembrix_suites_quote(config "XDG_CONFIG_HOME=${ARG_WORKING_DIR}/test-config/${program}/${entry}")
    string(APPEND script "add_test(${name}${command} ${quoted_filter})\n"
                         "set_tests_properties(${name} PROPERTIES ${common} ENVIRONMENT ${config}${extra})\n")
  endmacro()
  if(ARG_LOCK)
    set(lock " RESOURCE_LOCK ${ARG_LOCK}")
  endif()
  set(i 0)
  foreach(suite IN LISTS all_suites)
    set(free "")
    set(held "")
    set(apart "")
    foreach(case IN LISTS all_cases_${i})
      set(full "${suite}.${case}")
      list(FIND locked_names "${full}" locked_at)
      list(FIND alone_names "${full}" alone_at)
      set(case_lock "")
      if(NOT ARG_LOCKED OR locked_at GREATER -1)
        set(case_lock "${lock}")
      endif()
      if(suite MATCHES "^DISABLED_")
        # The whole suite is listed below as one disabled entry.
      elseif(case MATCHES "^DISABLED_(.*)")
        tembrix_suites_entry("${suite}.${CMAKE_MATCH_1}" "${full}" " DISABLED TRUE")
      elseif(alone_at GREATER -1)
        list(APPEND apart "${full}")
        tembrix_suites_entry("${full}" "${full}" "${case_lock}")
      elseif(ARG_LOCKED AND locked_at GREATER -1)
        list(APPEND held "${full}")
      else()
        list(APPEND free "${full}")
      endif()
    endforeach()
    math(EXPR i "${i} + 1")
    string(REPLACE ";" ":" held_filter "${held}")
    string(REPLACE ";" ":" others "${held};${apart}")
    string(REGEX REPLACE "^:|:$" "" others "${others}")
    if(suite MATCHES "^DISABLED_(.*)")
      tembrix_suites_entry("${CMAKE_MATCH_1}" "${suite}.*" " DISABLED TRUE")
    elseif(free)
      set(filter "${suite}.*")
      if(others)
        set(filter "${suite}.*-${others}")
      endif()
      if(ARG_LOCKED)
        tembrix_suites_entry("${suite}" "${filter}" "")
      else()
        tembrix_suites_entry("${suite}" "${filter}" "${lock}")
      endif()
      if(held)
        tembrix_suites_entry("${suite}.locked" "${held_filter}" "${lock}")
      endif()
    elseif(held AND apart)
      tembrix_suites_entry("${suite}" "${held_filter}" "${lock}")
    elseif(held)
      tembrix_suites_entry("${suite}" "${suite}.*" "${lock}")
    endif()
  endforeach()
  # Written whole and then moved, so a ctest that reads it meanwhile sees the old list or the new.
  file(WRITE "${ARG_OUTPUT}.part" "${script}")
  file(RENAME "${ARG_OUTPUT}.part" "${ARG_OUTPUT}")
endfunction()
