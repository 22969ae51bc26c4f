# zr_library(<folder-name> [DEPS <targets>...] [PRIVATE_DEPS <targets>...] [TEST_DEPS <targets>...])
#
# One library per folder: every *.cpp directly in the folder is a source, the
# folder's parent is the include root (so code writes #include "rtl/Format.h"
# relative to platform/, engine/ or app/). Tests are tests/*.cpp, built into
# one GoogleTest executable whose tests carry the folder as CTest label.
function(zr_library folder_label)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  string(REPLACE "/" "_" target_suffix "${folder_label}")
  set(target "zr_${target_suffix}")

  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${CMAKE_CURRENT_SOURCE_DIR}/..)
  if(ARG_DEPS)
    target_link_libraries(${target} ${scope} ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${target} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()

  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(test_sources)
    add_executable(${target}_tests ${test_sources})
    target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_DEPS} GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${target}_tests
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests
      PROPERTIES LABELS "${folder_label}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      DISCOVERY_TIMEOUT 60)
  endif()
  set(ZR_LAST_TARGET ${target} PARENT_SCOPE)
endfunction()
