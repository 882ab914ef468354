# Builds the application's tessdata folder (run with cmake -P):
#   OUTPUT/script/<S>.traineddata  for each script S of SCRIPTS, the system's model of that
#                                  script without its word list, with CONFIG as its settings
#   OUTPUT/<entry>                 a link to every other entry of the system's folder
# Inputs: -DCOMBINE_TESSDATA=<program> -DSCRIPTS=<Latin;Cyrillic> -DSYSTEM_TESSDATA=<folder>
#         -DCONFIG=<settings file> -DOUTPUT=<folder to build>
cmake_minimum_required(VERSION 3.25)

set(work ${OUTPUT}.work)
file(MAKE_DIRECTORY ${OUTPUT}/script)

# Unpack each model's components, drop the word lists (lstm-word-dawg is 88.8 of the Latin
# model's 89 MB: loading it is nearly all of a run's time, and nicknames are not dictionary
# words), put in our settings (Tesseract applies a model's config component whenever it
# loads the model, so the command line stays as it is), pack the rest again.
foreach(script IN LISTS SCRIPTS)
  find_file(model NAMES script/${script}.traineddata ${script}.traineddata
            PATHS ${SYSTEM_TESSDATA} NO_DEFAULT_PATH NO_CACHE REQUIRED)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  execute_process(COMMAND ${COMBINE_TESSDATA} -u ${model} ${work}/${script}.
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${work}/${script}.lstm-word-dawg)
  file(COPY_FILE ${CONFIG} ${work}/${script}.config)
  execute_process(COMMAND ${COMBINE_TESSDATA} ${work}/${script}.
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(RENAME ${work}/${script}.traineddata ${OUTPUT}/script/${script}.traineddata)
  unset(model)
endforeach()
file(REMOVE_RECURSE ${work})

# Everything else of the system's folder stays reachable: other models (the full
# Latin.traineddata included), configs, the PDF font.
function(link_entries from to)
  file(GLOB entries RELATIVE ${from} ${from}/*)
  foreach(entry IN LISTS entries)
    if(IS_SYMLINK ${to}/${entry})
      file(REMOVE ${to}/${entry})  # the link itself, refreshed below
    endif()
    if(NOT EXISTS ${to}/${entry})
      file(CREATE_LINK ${from}/${entry} ${to}/${entry} SYMBOLIC)
    endif()
  endforeach()
endfunction()
if(IS_DIRECTORY ${SYSTEM_TESSDATA}/script)
  link_entries(${SYSTEM_TESSDATA}/script ${OUTPUT}/script)
endif()
link_entries(${SYSTEM_TESSDATA} ${OUTPUT})
