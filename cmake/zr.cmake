# zr_library(<folder-name> [SUBDIRS <dirs>...] [DEPS <targets>...] [PRIVATE_DEPS <targets>...]
#            [TEST_DEPS <targets>...] [TESTS_PER_SUITE])
#
# One library per folder: every *.cpp directly in the folder, and in each
# sub-folder named under SUBDIRS, is a source. The include root is the
# repository root, so every include names its layer ("platform/rtl/Format.h",
# "engine/access/VDRTable.h"). Tests are tests/*.cpp, built into one
# GoogleTest executable whose tests carry the folder as CTest label.
# TESTS_PER_SUITE registers one CTest per test suite instead of one per
# case, for folders whose suites share an expensive fixture (a company).
function(zr_library folder_label)
  cmake_parse_arguments(ARG "TESTS_PER_SUITE" "" "SUBDIRS;DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  string(REPLACE "/" "_" target_suffix "${folder_label}")
  set(target "zr_${target_suffix}")

  set(source_globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(subdir IN LISTS ARG_SUBDIRS)
    list(APPEND source_globs ${CMAKE_CURRENT_SOURCE_DIR}/${subdir}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${source_globs})
  if(sources)
    add_library(${target} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR})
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
    if(ARG_TESTS_PER_SUITE)
      zr_add_suite_tests(${target}_tests ${folder_label} ${test_sources})
    else()
      gtest_discover_tests(${target}_tests
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests
        PROPERTIES LABELS "${folder_label}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        DISCOVERY_TIMEOUT 60)
    endif()
  endif()
  set(ZR_LAST_TARGET ${target} PARENT_SCOPE)
endfunction()

# One CTest per suite named in the sources, and one that fails when the
# executable holds a suite the sources did not show (a macro-made suite
# would otherwise never run).
function(zr_add_suite_tests executable folder_label)
  set(suites "")
  foreach(source IN LISTS ARGN)
    file(STRINGS ${source} lines REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([A-Za-z0-9_]+,")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[A-Z_]+\\(([A-Za-z0-9_]+),.*" "\\1" suite "${line}")
      list(APPEND suites ${suite})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  foreach(suite IN LISTS suites)
    add_test(NAME ${folder_label}/${suite}
      COMMAND ${executable} --gtest_filter=${suite}.*:*/${suite}.*:${suite}/*)
    set_tests_properties(${folder_label}/${suite} PROPERTIES
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests LABELS "${folder_label}"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endforeach()
  add_test(NAME ${folder_label}/every-suite-registered
    COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/scripts/check_suites.py $<TARGET_FILE:${executable}> ${suites})
  set_tests_properties(${folder_label}/every-suite-registered PROPERTIES LABELS "${folder_label}")
endfunction()
