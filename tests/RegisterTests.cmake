# Run after each link of the test binary: lists its tests and writes the
# CTest file that registers them.
#
# A process of the test binary spends a noticeable time starting before any
# test runs, so the tests of one suite share a process. The end-to-end
# suites (sources under tests/e2e/) run a test a process: each starts the
# real program and takes seconds, so they gain nothing from sharing and run
# best spread over the cores, started first.
#
# Inputs: TEST_BINARY, CTEST_FILE, TIMEOUT_UNIT, TIMEOUT_E2E.

execute_process(
  COMMAND "${TEST_BINARY}" --gtest_list_tests "--gtest_output=json:${CTEST_FILE}.json"
  OUTPUT_QUIET
  RESULT_VARIABLE listed
  TIMEOUT 120)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "${TEST_BINARY} --gtest_list_tests failed: ${listed}")
endif()

# The listing is the test binary's own JSON, one field a line; reading it a
# line at a time keeps this fast for thousands of tests.
# Brackets would group list items in CMake, and no name holds one.
file(READ "${CTEST_FILE}.json" listing)
string(REPLACE "[" "" listing "${listing}")
string(REPLACE "]" "" listing "${listing}")
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
set(test "")
foreach(line IN LISTS lines)
  if(line MATCHES "^      \"name\": \"(.*)\",$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(tests_${suite} "")
    set(e2e_${suite} FALSE)
  elseif(line MATCHES "^          \"name\": \"(.*)\",$")
    set(test "${CMAKE_MATCH_1}")
    list(APPEND tests_${suite} "${test}")
  elseif(line MATCHES "^          \"file\": \"(.*)\",$")
    # The compiler may have been given the source's path relative to the
    # build folder (a compiler cache does so): the folder's tail decides.
    string(REPLACE "\\/" "/" file "${CMAKE_MATCH_1}")
    if(file MATCHES "(^|/)tests/e2e/[^/]+$")
      set(e2e_${suite} TRUE)
    endif()
  endif()
endforeach()

set(script "")
foreach(suite IN LISTS suites)
  list(LENGTH tests_${suite} count)
  if(e2e_${suite})
    # A black-box test plays as a person would, through the window only, and
    # reads the screen with whole-window pictures between the program's frames:
    # the program and its player each want a core. Beside another test on a
    # two-core machine both starve, and the player loses fights it would win.
    # Two copies of the program playing together want a core each as well.
    set(processors 1)
    if(suite MATCHES "^(BlackBox|TwoPlayers)")
      set(processors 2)
    endif()
    foreach(test IN LISTS tests_${suite})
      string(APPEND script
        "add_test([==[${suite}.${test}]==] [==[${TEST_BINARY}]==] [==[--gtest_filter=${suite}.${test}]==])\n"
        "set_tests_properties([==[${suite}.${test}]==] PROPERTIES TIMEOUT ${TIMEOUT_E2E} COST 1000 LABELS e2e"
        " PROCESSORS ${processors})\n")
    endforeach()
  else()
    string(APPEND script
      "add_test([==[${suite}]==] [==[${TEST_BINARY}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES TIMEOUT ${TIMEOUT_UNIT} COST ${count})\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
