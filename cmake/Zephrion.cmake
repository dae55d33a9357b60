# Shared build helpers.

# Library headers only (never their link flags): calls go through the bound function tables.
function(zephrion_media_headers target)
  target_include_directories(${target} SYSTEM PUBLIC ${MEDIA_HEADERS_INCLUDE_DIRS})
endfunction()

# zephrion_test(NAME name LABEL label SOURCES ... LIBS ...)
# One GoogleTest executable whose tests are listed to CTest one by one.
function(zephrion_test)
  cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES LABELS ${T_LABEL} ENVIRONMENT "ZEPHRION_TEST_MEDIA=${CMAKE_BINARY_DIR}/test-media")
endfunction()
