# dax_add_test(NAME <name> SOURCES <files...> [LIBS <libs...>] [LABELS <labels...>])
# One GoogleTest executable, registered with CTest test by test. Its main (tests/support)
# sets the no-hardware environment and a private HOME.
find_package(GTest REQUIRED)
include(GoogleTest)
function(dax_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  target_link_libraries(${T_NAME} PRIVATE dax_test_support ${T_LIBS} GTest::gtest GTest::gmock)
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES LABELS "${T_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# dax_xvfb_run(<out>): the xvfb-run command line for one test. xvfb-run -a takes the first
# display number without a lock file, and two runs starting together can both take the same
# one; so each test starts its search at a number of its own, ten apart.
set_property(GLOBAL PROPERTY DAX_XVFB_NEXT 110)
function(dax_xvfb_run out)
  get_property(n GLOBAL PROPERTY DAX_XVFB_NEXT)
  math(EXPR next "${n} + 10")
  set_property(GLOBAL PROPERTY DAX_XVFB_NEXT ${next})
  set(${out} ${XVFB_RUN} -a -n ${n} PARENT_SCOPE)
endfunction()

# dax_add_e2e(<prefix> <script prefix> <timeout> <runs...>): for each run, the test
# <prefix>_e2e_<run>, which runs tests/e2e/<script prefix>_<run>.sh against the build tree under
# a display of its own. Without xvfb-run nothing is registered.
find_program(XVFB_RUN xvfb-run)
function(dax_add_e2e prefix script timeout)
  if(NOT XVFB_RUN)
    return()
  endif()
  foreach(run ${ARGN})
    dax_xvfb_run(XVFB)
    add_test(NAME ${prefix}_e2e_${run}
      COMMAND ${XVFB} -s "-screen 0 1280x1024x24"
        bash ${CMAKE_SOURCE_DIR}/tests/e2e/${script}_${run}.sh ${CMAKE_BINARY_DIR})
    set_tests_properties(${prefix}_e2e_${run} PROPERTIES LABELS e2e PROCESSORS 3 TIMEOUT ${timeout})
  endforeach()
endfunction()
