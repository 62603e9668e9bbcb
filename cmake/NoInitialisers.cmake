# Fails when one of OBJECTS has static initialisers (an .init_array or .ctors
# section): code that would run at start-up, before the universal build has
# chosen the copy of the engine that the processor can run.
#   cmake -DOBJDUMP=objdump "-DOBJECTS=a.o;b.o" -P NoInitialisers.cmake
foreach(object ${OBJECTS})
  execute_process(COMMAND ${OBJDUMP} -h ${object} OUTPUT_VARIABLE sections RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read the sections of ${object}")
  endif()
  if(sections MATCHES "[ \t](\\.init_array|\\.ctors)")
    message(FATAL_ERROR "${object} has static initialisers (${CMAKE_MATCH_1}): a global of the engine needs "
                        "code at start-up, which a universal build would run before choosing its copy. "
                        "Make it constant-initialised (constexpr, constinit) or a function's static.")
  endif()
endforeach()
