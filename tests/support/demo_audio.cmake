# The demo song's audio, made once for every screenshot run of one test run (cmake -P).
# -DEXE=<the program> -DOUT=<folder> -DTUNABLES=<the C library's tunables of the tests>
# [-DREMOVE=1]. One headless run of the program builds the demo in a scratch folder of its
# own; its demo folder becomes OUT, read only. REMOVE=1 only removes OUT (the cleanup step).
foreach(old "${OUT}" "${OUT}.work")
  if(EXISTS "${old}")
    file(CHMOD_RECURSE "${old}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE)
    file(REMOVE_RECURSE "${old}")
  endif()
endforeach()
if(REMOVE)
  return()
endif()

set(work "${OUT}.work")
file(MAKE_DIRECTORY "${work}/tmp" "${work}/run" "${work}/s" "${work}/l")
file(CHMOD "${work}/run" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=TEMBRIX_DEMO_AUDIO TEMBRIX_HEADLESS=1 "GLIBC_TUNABLES=${TUNABLES}"
          "TMPDIR=${work}/tmp" "XDG_RUNTIME_DIR=${work}/run" "HOME=${work}" "TEMBRIX_SETTINGS_DIR=${work}/s"
          "TEMBRIX_LIBRARY_DIR=${work}/l" TEMBRIX_SOUNDS_URL=off "TEMBRIX_CLOUD=http://127.0.0.1:9"
          "TEMBRIX_ANALYTICS_URL=http://127.0.0.1:9/batch/" "TEMBRIX_UPDATE_HOST=https://127.0.0.1:9"
          "${EXE}" --demo --cmd "transport_seek {\"time\": 9}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(GLOB made LIST_DIRECTORIES true "${work}/tmp/tembrix-*/tembrix-demo")
list(LENGTH made found)
if(NOT status EQUAL 0 OR NOT found EQUAL 1)
  message(FATAL_ERROR "the demo song's audio was not made (status ${status}):\n${out}${err}")
endif()
file(RENAME "${made}" "${OUT}")

# The Tonecast demo's song and DI take, which a screenshot run of the Tonecast panel renders
# into its runtime folder when they are not there: one such run on a virtual display makes
# them (without Xvfb the runs make their own).
find_program(xvfb_run xvfb-run)
if(xvfb_run)
  execute_process(
    COMMAND ${xvfb_run} -a -s "-screen 0 1280x800x24 -nolisten tcp"
            ${CMAKE_COMMAND} -E env "TEMBRIX_DEMO_AUDIO=${OUT}" LIBGL_ALWAYS_SOFTWARE=1
            "GLIBC_TUNABLES=${TUNABLES}" "TMPDIR=${work}/tmp" "XDG_RUNTIME_DIR=${work}/run" "HOME=${work}"
            "TEMBRIX_SETTINGS_DIR=${work}/s" "TEMBRIX_LIBRARY_DIR=${work}/l" TEMBRIX_SOUNDS_URL=off
            "TEMBRIX_CLOUD=http://127.0.0.1:9" "TEMBRIX_ANALYTICS_URL=http://127.0.0.1:9/batch/"
            "TEMBRIX_UPDATE_HOST=https://127.0.0.1:9" TEMBRIX_SHOT_SECS=100
            "${EXE}" --screenshot "${work}/tonecast.png" --size 800x500 --select fxwin-tonecast
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(tonecast "${work}/run/tembrix-tonecast-demo")
  if(NOT status EQUAL 0 OR NOT EXISTS "${tonecast}/Harbor Lights.wav" OR NOT EXISTS "${tonecast}/Guitar DI take 2.wav")
    message(FATAL_ERROR "the Tonecast demo's song was not made (status ${status}):\n${out}${err}")
  endif()
  file(RENAME "${tonecast}" "${OUT}/tonecast")
endif()
file(REMOVE_RECURSE "${work}")
file(CHMOD_RECURSE "${OUT}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     FILE_PERMISSIONS OWNER_READ GROUP_READ)
file(GLOB_RECURSE wavs "${OUT}/*.wav")
list(LENGTH wavs count)
message(STATUS "the demo songs' audio: ${count} files in ${OUT}")
