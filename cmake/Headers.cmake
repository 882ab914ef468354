# quelbo_public_headers(<target> <folder or header>...)
# Gives <target> an include folder of its own in the build tree holding only the headers
# named here (a folder stands for every *.hpp directly in it), under their paths relative
# to src/. Nothing puts src/ itself on an include path, so a target sees the headers of the
# libraries it links and no others: an include against the direction of dependencies does
# not compile. The entries are links, so an edited header needs no new configure step.
function(quelbo_public_headers target)
  quelbo_stage_headers(${target} PUBLIC ${PROJECT_BINARY_DIR}/include/${target} ${ARGN})
endfunction()

# quelbo_private_headers(<target> <folder or header>...)
# The same for headers that only the target's own sources see (a platform facility's
# native/ part, which each operating system implements).
function(quelbo_private_headers target)
  quelbo_stage_headers(${target} PRIVATE ${PROJECT_BINARY_DIR}/include-private/${target} ${ARGN})
endfunction()

function(quelbo_stage_headers target scope stage)
  set(root ${PROJECT_SOURCE_DIR}/src)
  file(REMOVE_RECURSE ${stage})
  foreach(item ${ARGN})
    if(IS_DIRECTORY ${root}/${item})
      file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${root} ${root}/${item}/*.hpp)
    elseif(EXISTS ${root}/${item})
      set(headers ${item})
    else()
      message(FATAL_ERROR "headers of ${target}: src/${item} does not exist")
    endif()
    foreach(header ${headers})
      get_filename_component(folder ${stage}/${header} DIRECTORY)
      file(MAKE_DIRECTORY ${folder})
      file(CREATE_LINK ${root}/${header} ${stage}/${header} SYMBOLIC)
    endforeach()
  endforeach()
  target_include_directories(${target} ${scope} ${stage})
endfunction()
