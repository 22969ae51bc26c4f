# zr_embed_texts(<target> <function> <header> <files>...)
#
# Compiles the bytes of text resources into <target>: a generated source
# defines `std::string_view <function>(std::string_view file_name)`, declared
# in <header> (named from the repository root), which
# gives a file's bytes by its name without folder (empty for an unknown
# name). The resources stay files in the source tree, so a text is edited
# as a text, and are read at build time, never at run time.
function(zr_embed_texts target function_name header)
  string(REGEX REPLACE "[^A-Za-z0-9_]" "_" output_name "${function_name}")
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${output_name}.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DZR_EMBED_OUTPUT=${output} -DZR_EMBED_FUNCTION=${function_name} -DZR_EMBED_HEADER=${header}
            "-DZR_EMBED_FILES=${ARGN}" -P ${PROJECT_SOURCE_DIR}/cmake/zr_embed.cmake
    DEPENDS ${ARGN} ${PROJECT_SOURCE_DIR}/${header} ${PROJECT_SOURCE_DIR}/cmake/zr_embed.cmake
    COMMENT "Embedding text resources into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()

# Script mode: writes the source.
if(CMAKE_SCRIPT_MODE_FILE AND ZR_EMBED_OUTPUT)
  set(arrays "")
  set(entries "")
  set(index 0)
  foreach(file IN LISTS ZR_EMBED_FILES)
    get_filename_component(name ${file} NAME)
    file(READ ${file} hex HEX)
    string(LENGTH "${hex}" hex_length)
    math(EXPR size "${hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
    string(APPEND arrays "const char resource_${index}[] = {${bytes}'\\0'};\n")
    string(APPEND entries "    {\"${name}\", std::string_view(resource_${index}, ${size})},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  file(WRITE ${ZR_EMBED_OUTPUT}.tmp
"// Generated from the text resources; edit the resources, not this file.
#include \"${ZR_EMBED_HEADER}\"

#include <string_view>

namespace {
${arrays}
struct resource {
  std::string_view name;
  std::string_view bytes;
};
const resource resources[] = {
${entries}};
}  // namespace

std::string_view ${ZR_EMBED_FUNCTION}(std::string_view file_name) {
  for (const resource& r : resources)
    if (r.name == file_name) return r.bytes;
  return {};
}
")
  file(RENAME ${ZR_EMBED_OUTPUT}.tmp ${ZR_EMBED_OUTPUT})
endif()
