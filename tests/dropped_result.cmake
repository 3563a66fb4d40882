cmake_minimum_required(VERSION 3.25)
# Fails unless dropped_result.cc builds with the project's options while it reads the
# results, and fails to build, because of the dropped result, once it drops either.
# Usage: cmake -DCOMPILER=<c++> -DOPTIONS=<list> -DSOURCE_DIR=<project> -P dropped_result.cmake

set(compile ${COMPILER} ${OPTIONS} -std=c++20 -fsyntax-only -I${SOURCE_DIR}/src ${SOURCE_DIR}/tests/dropped_result.cc)
execute_process(COMMAND ${compile} RESULT_VARIABLE read_result OUTPUT_VARIABLE read_output ERROR_VARIABLE read_output)
if(NOT read_result EQUAL 0)
  message(FATAL_ERROR "the result read does not build:\n${read_output}")
endif()
foreach(dropped IN ITEMS DROP_THE_RESULT DROP_THE_VALUE)
  execute_process(COMMAND ${compile} -D${dropped} RESULT_VARIABLE drop_result OUTPUT_VARIABLE drop_output
                  ERROR_VARIABLE drop_output)
  if(drop_result EQUAL 0)
    message(FATAL_ERROR "${dropped}: a dropped result builds: nothing stops a failure going unread")
  endif()
  if(NOT drop_output MATCHES "nodiscard|unused-result")
    message(FATAL_ERROR "${dropped}: a dropped result fails to build, but for another reason:\n${drop_output}")
  endif()
endforeach()
