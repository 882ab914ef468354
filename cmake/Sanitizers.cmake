# Applies QUELBO_SANITIZE to every target of the build tree.
if(QUELBO_SANITIZE)
  add_compile_options(-fsanitize=${QUELBO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${QUELBO_SANITIZE})
endif()
