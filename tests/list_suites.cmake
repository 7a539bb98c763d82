# Run after a test program is built (cmake -P): lists its cases and writes a CTest file with one
# test per suite, named PROGRAM_NAME.Suite, that runs the suite's cases each in a fresh child
# (--fork_each_test). Called with PROGRAM, PROGRAM_NAME, OUTPUT, WORK_DIR and ENVIRONMENT.
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${listing}\n${errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  # A suite line ends its name with a dot (typed suites add a comment); case lines are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "^DISABLED_")
      list(APPEND suites "${suite}")
    endif()
  endif()
endforeach()

set(content "# Written by list_suites.cmake from ${PROGRAM_NAME} --gtest_list_tests.\n")
foreach(suite IN LISTS suites)
  set(name "${PROGRAM_NAME}.${suite}")
  string(APPEND content
    "add_test([==[${name}]==] [==[${PROGRAM}]==] --fork_each_test [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORK_DIR}]==]"
    " ENVIRONMENT [==[${ENVIRONMENT}]==])\n")
endforeach()
file(WRITE "${OUTPUT}" "${content}")
