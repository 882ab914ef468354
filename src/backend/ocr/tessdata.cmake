# The application's own tessdata folder, handed to Tesseract through TESSDATA_PREFIX so that
# the runner's "-l script/Latin" works with Debian's layout (which installs that model as
# tessdata/Latin.traineddata). It holds trimmed copies of the system's Latin-script model as
# script/Latin.traineddata (568 KB instead of 89 MB: a run then takes ~0.2 s instead of
# ~1.8 s) and of its Cyrillic, Japanese, Hangul and Greek script models (read in process by
# the built-in engine), carrying
# the settings of latin.config, and links to the rest of the system's folder. Built once, at
# build time.
find_program(QUELBO_TESSERACT tesseract REQUIRED)
find_program(QUELBO_COMBINE_TESSDATA combine_tessdata REQUIRED)
execute_process(COMMAND ${QUELBO_TESSERACT} --list-langs
                OUTPUT_VARIABLE languages ERROR_VARIABLE languages)
# "List of available languages in "/usr/share/tesseract-ocr/5/tessdata/" (3):"
string(REGEX MATCH "languages in \"([^\"]+)\"" found "${languages}")
if(NOT found)
  message(FATAL_ERROR "cannot find Tesseract's tessdata folder: ${languages}")
endif()
string(REGEX REPLACE "/+$" "" system_tessdata "${CMAKE_MATCH_1}")
set(scripts Latin Cyrillic Japanese Hangul Greek)
set(system_models)
foreach(script IN LISTS scripts)
  find_file(model NAMES script/${script}.traineddata ${script}.traineddata
            PATHS ${system_tessdata} NO_DEFAULT_PATH NO_CACHE REQUIRED)
  list(APPEND system_models ${model})
  unset(model)
endforeach()

set(QUELBO_TESSDATA_DIR ${CMAKE_CURRENT_BINARY_DIR}/tessdata)
set(trimmed_models ${scripts})
list(TRANSFORM trimmed_models REPLACE "(.+)" "${QUELBO_TESSDATA_DIR}/script/\\1.traineddata")
add_custom_command(OUTPUT ${trimmed_models}
  COMMAND ${CMAKE_COMMAND} -DCOMBINE_TESSDATA=${QUELBO_COMBINE_TESSDATA}
          "-DSCRIPTS=${scripts}" -DSYSTEM_TESSDATA=${system_tessdata}
          -DCONFIG=${CMAKE_CURRENT_LIST_DIR}/latin.config
          -DOUTPUT=${QUELBO_TESSDATA_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/make_tessdata.cmake
  DEPENDS ${system_models} ${CMAKE_CURRENT_LIST_DIR}/make_tessdata.cmake
          ${CMAKE_CURRENT_LIST_DIR}/latin.config
  COMMENT "Trimming Tesseract's script models"
  VERBATIM)
add_custom_target(quelbo_tessdata ALL DEPENDS ${trimmed_models})
set_target_properties(quelbo_tessdata PROPERTIES QUELBO_FOLDER ${QUELBO_TESSDATA_DIR} QUELBO_SCRIPTS "${scripts}")

# quelbo_tessdata_beside(<target>): links the folder in as "tessdata" beside the target's
# executable, where the Tesseract runner looks for it. Every executable that reads zones
# with Tesseract (the program, its tests and benchmarks) calls this.
function(quelbo_tessdata_beside target)
  add_dependencies(${target} quelbo_tessdata)
  get_target_property(folder quelbo_tessdata QUELBO_FOLDER)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink ${folder} $<TARGET_FILE_DIR:${target}>/tessdata
    VERBATIM)
endfunction()
