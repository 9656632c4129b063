cmake_minimum_required(VERSION 3.25)
# Checks that the window's sources keep no state in variables of static storage: a view's state
# between frames lives in its view object or record, the widgets' in the toolkit context's
# records (app/kit/views/context_states.h). A function-local `static`, a file-level `static`
# and a `g_` variable at namespace scope are refused unless they are constant (`const`,
# `constexpr`), per thread (`thread_local`) or named with their file in LIST, each with the
# reason it stays process-wide. Run at build time by the stamp rule in app/CMakeLists.txt.
# In: ROOT, DIR (the folder, relative to ROOT), LIST (lines "<file> <name>  <reason>"; "#"
# starts a comment), STAMP (touched when the folder is clean).
file(STRINGS ${LIST} entries REGEX "^[^#]")
set(allowed "")
foreach(entry IN LISTS entries)
  if(entry MATCHES "^([^ \t]+)[ \t]+([A-Za-z_][A-Za-z0-9_]*)")
    list(APPEND allowed "${CMAKE_MATCH_1}:${CMAKE_MATCH_2}")
  endif()
endforeach()
file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${DIR}/*.h ${ROOT}/${DIR}/*.cpp)
set(problems "")
foreach(file IN LISTS files)
  file(STRINGS ${ROOT}/${file} lines
       REGEX "^[ \t]*static [^(]*[;={]|^[A-Za-z_][A-Za-z0-9_:<>, *&]* g_[A-Za-z0-9_]+[ \t]*([=;{]|$)|^} g_[A-Za-z0-9_]+;")
  foreach(line IN LISTS lines)
    if(line MATCHES "(^|[^A-Za-z0-9_])(const|constexpr|thread_local|static_assert|static_cast)([^A-Za-z0-9_]|$)"
       OR line MATCHES "static (struct|class|union|enum)( |$)" OR line MATCHES "^[ \t]*//")
      continue()
    endif()
    # The variable's name: the first name followed by "=", "{", ";" or "(".
    if(NOT line MATCHES "([A-Za-z_][A-Za-z0-9_]*)[ \t]*(=|\\{|;|\\()")
      continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    if(NOT "${file}:${name}" IN_LIST allowed)
      string(STRIP "${line}" shown)
      string(APPEND problems "\n  ${file}: ${shown}")
    endif()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "window state in a variable of static storage:${problems}\n"
                      "keep it in the view's record or in the toolkit context's records "
                      "(app/kit/views/context_states.h); what is truly process-wide gets a line "
                      "with its reason in ${LIST}")
endif()
file(TOUCH ${STAMP})
