# A plain configure (no developer settings) keeps the warnings on but never turns them
# into errors, so a user's or packager's compiler with a false warning still builds.
# Run as: cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DCXX=... -P this file
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}" -G "${GENERATOR}"
          "-DCMAKE_CXX_COMPILER=${CXX}" -DVOLTARIS_TESTS=OFF -DVOLTARIS_BENCH=OFF
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "plain configure failed: ${errors}")
endif()
file(READ "${WORK_DIR}/compile_commands.json" commands)
file(REMOVE_RECURSE "${WORK_DIR}")
foreach(flag -Wall -Wextra -Wpedantic)
  string(FIND "${commands}" " ${flag} " at)
  if(at EQUAL -1)
    message(FATAL_ERROR "a plain configure compiles without ${flag}")
  endif()
endforeach()
if(commands MATCHES "-Werror")
  message(FATAL_ERROR "a plain configure turns warnings into errors")
endif()
