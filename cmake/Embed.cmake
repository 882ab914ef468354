# quelbo_embed(<target> NAME <name> BASE_DIR <dir> FILES <file>...)
# Compiles the files into <target> and defines
#   std::span<const quelbo::embedded::File> quelbo::embedded::<name>();
# listing each file under its path relative to BASE_DIR (see src/common/embedded.hpp).
# Declare that function where it is used; calling it links the data in.
function(quelbo_embed target)
  cmake_parse_arguments(ARG "" "NAME;BASE_DIR" "FILES" ${ARGN})
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded_${ARG_NAME}.cpp")
  set(abs_files "")
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(abs "${file}" ABSOLUTE BASE_DIR "${ARG_BASE_DIR}")
    list(APPEND abs_files "${abs}")
  endforeach()
  string(REPLACE ";" "|" files_arg "${abs_files}")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DNAME=${ARG_NAME} -DBASE_DIR=${ARG_BASE_DIR}
            -DFILES=${files_arg} -P "${PROJECT_SOURCE_DIR}/cmake/EmbedGenerate.cmake"
    DEPENDS ${abs_files} "${PROJECT_SOURCE_DIR}/cmake/EmbedGenerate.cmake"
    COMMENT "Embedding ${ARG_NAME} into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
