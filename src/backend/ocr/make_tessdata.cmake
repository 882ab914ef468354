# Builds the application's tessdata folder (run with cmake -P):
#   OUTPUT/script/Latin.traineddata  the system's Latin-script model without its word list,
#                                    with CONFIG as its settings
#   OUTPUT/<entry>                   a link to every other entry of the system's folder
# Inputs: -DCOMBINE_TESSDATA=<program> -DMODEL=<system Latin model> -DSYSTEM_TESSDATA=<folder>
#         -DCONFIG=<settings file> -DOUTPUT=<folder to build>
cmake_minimum_required(VERSION 3.25)

set(work ${OUTPUT}.work)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work} ${OUTPUT}/script)

# Unpack the model's components, drop the word list (lstm-word-dawg, 88.8 of its 89 MB:
# loading it is nearly all of a run's time, and nicknames are not dictionary words), put
# in our settings (Tesseract applies a model's config component whenever it loads the
# model, so the command line stays as it is), pack the rest again.
execute_process(COMMAND ${COMBINE_TESSDATA} -u ${MODEL} ${work}/Latin.
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${work}/Latin.lstm-word-dawg)
file(COPY_FILE ${CONFIG} ${work}/Latin.config)
execute_process(COMMAND ${COMBINE_TESSDATA} ${work}/Latin.
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(RENAME ${work}/Latin.traineddata ${OUTPUT}/script/Latin.traineddata)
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
