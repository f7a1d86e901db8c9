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
