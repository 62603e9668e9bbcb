# Fails when one of OBJECTS has static initialisers (an .init_array or .ctors
# section): code that would run at start-up, before the universal build has
# chosen the copy of the engine that the processor can run. With WARN_ONLY it
# names them in a warning instead (the Windows build, see cmake/Arch.cmake).
#   cmake -DOBJDUMP=objdump "-DOBJECTS=a.o|b.o" [-DWARN_ONLY=ON] -P NoInitialisers.cmake
# The objects are separated by "|": a list's ";" would split the argument.
string(REPLACE "|" ";" objects "${OBJECTS}")
if(NOT objects)
  message(FATAL_ERROR "NoInitialisers.cmake: no objects given")
endif()
set(found "")
foreach(object ${objects})
  execute_process(COMMAND ${OBJDUMP} -h ${object} OUTPUT_VARIABLE sections RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read the sections of ${object}")
  endif()
  if(sections MATCHES "[ \t](\\.init_array|\\.ctors)")
    list(APPEND found "${object} (${CMAKE_MATCH_1})")
  endif()
endforeach()
if(found)
  list(JOIN found ", " found)
  set(text "static initialisers in ${found}: a global of the engine needs code at start-up, which a universal "
           "build would run before choosing its copy. Make it constant-initialised (constexpr, constinit) or a "
           "function's static.")
  if(WARN_ONLY)
    message(WARNING ${text})
  else()
    message(FATAL_ERROR ${text})
  endif()
endif()
