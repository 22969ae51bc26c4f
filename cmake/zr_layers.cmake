# The layer map: what every target of the tree compiles and links, written
# at configure time for scripts/check_layers.py. One fact per line:
#
#   folder <folder>             the folders in layer order (lowest first)
#   target <name> <dir>         a target and the folder of its CMakeLists
#   source <name> <file>        a source file of the target
#   link <name> <dep>           a target it links (public or private)
#   public <name> <dep>         a target whose users see <dep> as well
#   frontdoor <name> <header>   a header of the target that the program's
#                               code may include (its ZR_FRONT_DOOR)
#
# Paths are relative to the repository root.

function(zr_layer_collect_targets dir out_var)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    zr_layer_collect_targets(${subdir} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out_var} ${targets} PARENT_SCOPE)
endfunction()

function(zr_layer_target_lines target out_var)
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH rel_dir ${PROJECT_SOURCE_DIR} ${dir})
  set(lines "target ${target} ${rel_dir}\n")
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE source)
      file(RELATIVE_PATH source ${PROJECT_SOURCE_DIR} ${source})
      string(APPEND lines "source ${target} ${source}\n")
    endforeach()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT links)
      set(links "")
    endif()
    foreach(dep IN LISTS links)
      string(APPEND lines "link ${target} ${dep}\n")
    endforeach()
  endif()
  # A static library lists its private dependencies here too, wrapped in
  # LINK_ONLY: they are linked into users but not seen by them.
  get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
  if(NOT interface_links)
    set(interface_links "")
  endif()
  foreach(dep IN LISTS interface_links)
    if(NOT dep MATCHES "^\\$<LINK_ONLY:")
      string(APPEND lines "public ${target} ${dep}\n")
      if(type STREQUAL "INTERFACE_LIBRARY")
        string(APPEND lines "link ${target} ${dep}\n")
      endif()
    endif()
  endforeach()
  get_target_property(front_door ${target} ZR_FRONT_DOOR)
  if(front_door)
    foreach(header IN LISTS front_door)
      string(APPEND lines "frontdoor ${target} ${rel_dir}/${header}\n")
    endforeach()
  endif()
  set(${out_var} "${lines}" PARENT_SCOPE)
endfunction()

# Writes the map of the folders in <folders> to <file> and registers the
# check of the tree (layers.check) and the checker's own tests.
function(zr_layer_check file)
  set(content "")
  foreach(folder IN LISTS ARGN)
    string(APPEND content "folder ${folder}\n")
  endforeach()
  zr_layer_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    zr_layer_target_lines(${target} lines)
    string(APPEND content "${lines}")
  endforeach()
  file(WRITE ${file} "${content}")

  set(python /usr/bin/python3)
  add_test(NAME layers.check
           COMMAND ${python} ${PROJECT_SOURCE_DIR}/scripts/check_layers.py ${PROJECT_SOURCE_DIR} ${file})
  add_test(NAME layers.checker_tests
           COMMAND ${python} -m unittest -v test_check_layers test_check_suites
           WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/scripts/tests)
  set_tests_properties(layers.check layers.checker_tests PROPERTIES
    LABELS layers TIMEOUT 120 ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
endfunction()
