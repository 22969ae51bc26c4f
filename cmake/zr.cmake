# zr_library(<folder-name> [SUBDIRS <dirs>...] [DEPS <targets>...] [PRIVATE_DEPS <targets>...]
#            [TEST_DEPS <targets>...])
#
# One library per folder: every *.cpp directly in the folder, and in each
# sub-folder named under SUBDIRS, is a source. The include root is the
# repository root, so every include names its layer ("platform/rtl/Format.h",
# "engine/access/VDRTable.h"). Tests are tests/*.cpp, built into one
# GoogleTest executable whose tests carry the folder as CTest label.
function(zr_library folder_label)
  cmake_parse_arguments(ARG "" "" "SUBDIRS;DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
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
    gtest_discover_tests(${target}_tests
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests
      PROPERTIES LABELS "${folder_label}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
      DISCOVERY_TIMEOUT 60)
  endif()
  set(ZR_LAST_TARGET ${target} PARENT_SCOPE)
endfunction()
