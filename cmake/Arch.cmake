# Processor levels: the compiler flags of each, the level a single-level build
# checks for at start-up, and the universal x86-64 executable.

set(TarnwickX86Levels x86-64 x86-64-v2 x86-64-v3 x86-64-v4)

# The compile flags of a level.
function(tarnwick_level_flags level out)
  set(flags "")
  if(level STREQUAL "native")
    set(flags -march=native)
  elseif(level IN_LIST TarnwickX86Levels)
    set(flags -march=${level})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # GCC copies the search's position snapshots (a few hundred bytes, twice
      # per move) with "rep movs" when it tunes for no processor in particular;
      # its start-up cost makes perft about 1.5 times slower. A loop of vector
      # moves avoids it.
      list(APPEND flags -mstringop-strategy=vector_loop)
    endif()
  elseif(level STREQUAL "armv8")
    set(flags -march=armv8-a)
  elseif(level STREQUAL "wasm")
    # The web build: emscripten's own target with its 128-bit vectors, which
    # the sort partition is written for and the compiler uses elsewhere
    # (every browser of the last years runs them).
    set(flags -msimd128)
  else()
    message(FATAL_ERROR "TARNWICK_ARCH=${level}: not one of native, ${TarnwickX86Levels}, armv8, universal")
  endif()
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

# The x86-64 level a single-level build refuses to start without (0..3 for
# x86-64 .. x86-64-v4), or -1 where there is nothing to check. A native build
# needs the highest level whose features the compiler enables for this machine.
function(tarnwick_required_level level out)
  list(FIND TarnwickX86Levels "${level}" index)
  if(level STREQUAL "native" AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -march=native -dM -E -x c++ -
                    INPUT_FILE /dev/null OUTPUT_VARIABLE macros ERROR_QUIET)
    set(index 0)
    if(macros MATCHES "__SSE4_2__" AND macros MATCHES "__POPCNT__")
      set(index 1)
      if(macros MATCHES "__AVX2__" AND macros MATCHES "__BMI2__" AND macros MATCHES "__FMA__")
        set(index 2)
        if(macros MATCHES "__AVX512F__" AND macros MATCHES "__AVX512BW__" AND macros MATCHES "__AVX512VL__")
          set(index 3)
        endif()
      endif()
    endif()
  endif()
  set(${out} ${index} PARENT_SCOPE)
endfunction()

# Sources that must run on any x86-64 processor: the entry's check and choice.
# Compiled for the baseline and kept out of link-time optimisation, which
# could otherwise carry a higher level's code into them.
function(tarnwick_baseline_sources)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64" AND NOT EMSCRIPTEN)
    set(options -march=x86-64)
    if(CMAKE_INTERPROCEDURAL_OPTIMIZATION)
      list(APPEND options -fno-lto)
    endif()
    set_source_files_properties(${ARGN} TARGET_DIRECTORY tarnwick PROPERTIES COMPILE_OPTIONS "${options}")
  endif()
endfunction()

# The universal executable: the engine's units and its entry routine compiled
# once per x86-64 level, each copy in a namespace of its own, linked with the
# entry, which starts the copy for the processor. No copy may have code that
# runs at start-up (static initialisers), for it would run before the choice:
# the build fails if one does.
#
# On ELF systems each copy is first linked into one object with link-time
# optimisation inside the copy (link-time optimisation across copies compiled
# for different levels is not to be trusted), and everything but its entry
# routine made local to it, so that each copy keeps its own instances of the
# library templates it uses, compiled for its level. The PE linker of the
# Windows build cannot link a copy so. There each copy is linked once on its
# own as a program (a stub main calling its entry routine), with link-time
# optimisation in one partition, and the one object that optimisation writes
# (kept by -save-temps) is the copy: the copy's code optimised across its
# units, everything but its entry routine local to it. Linked as a whole
# program, the optimiser also knows that nothing outside the copy calls its
# routines and inlines those called from one place (the table probe and the
# first move's choice into AlphaBeta): with every global of the copy kept
# visible from outside, as the ELF partial link keeps them, bench ran 3.5%
# slower under wine.
function(tarnwick_universal_executable name)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "the universal build needs GCC (its copies are linked with gcc -r)")
  endif()
  set(copies "")
  set(copyTargets "")
  foreach(level ${TarnwickX86Levels})
    string(REPLACE "-" "_" ns "tarnwick_${level}")
    set(lib ${ns}_units)
    add_library(${lib} OBJECT ${TarnwickSources})
    target_include_directories(${lib} PRIVATE ${CMAKE_SOURCE_DIR}/src)
    tarnwick_level_flags(${level} levelFlags)
    target_compile_definitions(${lib} PRIVATE TARNWICK_NAMESPACE=${ns} TARNWICK_LEVEL_NAME="${level}")
    get_target_property(coreDefinitions tarnwick_core COMPILE_DEFINITIONS)
    foreach(definition ${coreDefinitions})
      if(NOT definition MATCHES "^TARNWICK_LEVEL_NAME=")
        target_compile_definitions(${lib} PRIVATE ${definition})
      endif()
    endforeach()
    list(APPEND copyTargets ${lib})
    if(WIN32)
      target_compile_options(${lib} PRIVATE ${levelFlags})
      set(copy ${CMAKE_CURRENT_BINARY_DIR}/${ns}.o)
      if(CMAKE_INTERPROCEDURAL_OPTIMIZATION)
        # The stub is compiled without link-time optimisation: its call keeps
        # the entry routine visible from outside the copy's code.
        set(work ${CMAKE_CURRENT_BINARY_DIR}/${ns}-lto)
        set(stub ${work}/stub.cpp)
        file(MAKE_DIRECTORY ${work})
        file(WRITE ${stub}.in
             "namespace ${ns} { int EngineMain(int argc, char** argv); }\n"
             "int main(int argc, char** argv) { return ${ns}::EngineMain(argc, argv); }\n")
        configure_file(${stub}.in ${stub} COPYONLY)
        # The earlier link's outputs go first: after a failed link, one left
        # behind would be taken for this one's.
        add_custom_command(
          OUTPUT ${copy}
          COMMAND ${CMAKE_COMMAND} -E rm -f ${work}/copy.exe ${work}/copy.ltrans0.ltrans.o
          COMMAND ${CMAKE_CXX_COMPILER} -c -O2 -fno-lto -o ${work}/stub.o ${stub}
          COMMAND ${CMAKE_CXX_COMPILER} -O3 ${levelFlags} -flto -flto-partition=one -save-temps -static -pthread
                  -o ${work}/copy.exe ${work}/stub.o $<TARGET_OBJECTS:${lib}>
          COMMAND ${CMAKE_OBJCOPY} --wildcard --keep-global-symbol=*EngineMain* ${work}/copy.ltrans0.ltrans.o ${copy}
          WORKING_DIRECTORY ${work}
          DEPENDS ${lib} $<TARGET_OBJECTS:${lib}> ${stub}
          COMMAND_EXPAND_LISTS VERBATIM
          COMMENT "Linking the engine's ${level} copy (link-time optimisation)")
      else()
        # Linked as they are, the baseline copy first: where copies share a
        # library template's instance, the baseline one is kept.
        set_property(TARGET ${lib} PROPERTY INTERPROCEDURAL_OPTIMIZATION OFF)
        set(copy $<TARGET_OBJECTS:${lib}>)
      endif()
      list(APPEND copies ${copy})
    else()
      # No "unique" symbols (the static variables of library inline routines):
      # they could not be made local to the copy.
      target_compile_options(${lib} PRIVATE ${levelFlags} -fno-gnu-unique)
      # Section groups (the library templates' instances) are dissolved, or the
      # final link would keep one copy's instance for all copies.
      set(linkFlags -r -nostdlib -O3 ${levelFlags} ${TarnwickProfileFlags} -fno-gnu-unique
                    -Wl,--force-group-allocation)
      if(CMAKE_INTERPROCEDURAL_OPTIMIZATION)
        list(APPEND linkFlags -flto=auto -flinker-output=nolto-rel)
      endif()
      set(copy ${CMAKE_CURRENT_BINARY_DIR}/${ns}.o)
      add_custom_command(
        OUTPUT ${copy}
        COMMAND ${CMAKE_CXX_COMPILER} ${linkFlags} -o ${copy}.linked $<TARGET_OBJECTS:${lib}>
        COMMAND ${CMAKE_OBJCOPY} --wildcard --keep-global-symbol=*EngineMain* ${copy}.linked ${copy}
        DEPENDS ${lib} $<TARGET_OBJECTS:${lib}>
        COMMAND_EXPAND_LISTS VERBATIM
        COMMENT "Linking the engine's ${level} copy")
      list(APPEND copies ${copy})
    endif()
  endforeach()
  add_executable(${name} src/Entry/Universal.cpp src/Entry/Cpu.cpp ${copies})
  add_dependencies(${name} ${copyTargets})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE Threads::Threads)
  tarnwick_baseline_sources(src/Entry/Universal.cpp src/Entry/Cpu.cpp)
  # The check that no copy has code run at start-up, before the link. (Under
  # MinGW's thread library even a global std::mutex would have some: the
  # engine's mutex belongs to its search record, which the engine makes when
  # it starts.)
  set(warnOnly OFF)
  add_custom_command(TARGET ${name} PRE_LINK
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} "-DOBJECTS=$<JOIN:${copies},|>" -DWARN_ONLY=${warnOnly}
            -P ${CMAKE_SOURCE_DIR}/cmake/NoInitialisers.cmake
    VERBATIM)
endfunction()
