# The built page, for whoever embeds or serves it. Include this file from any folder:
#   QUELBO_PAGE_DIST_DIR    folder of the built page (index.html at its root)
#   QUELBO_PAGE_DIST_FILES  its files, relative to that folder
# The target quelbo_page_dist (frontend/CMakeLists.txt) builds them; depend on it.
set(QUELBO_PAGE_DIST_DIR "${PROJECT_BINARY_DIR}/frontend/dist")

set(QUELBO_PAGE_MODULES
  alert.js corrections.js flagged-alert.js history.js lobby.js main.js markup.js match-end.js met-before.js native.js
  party-view.js party.js player-card.js review-form.js review-item.js reviews-dialog.js scan-status.js
  settings.js state.js tags.js toolbar.js update-banner.js)

set(QUELBO_PAGE_FONTS "")
foreach(weight 300 400 600 800)
  foreach(subset latin latin-ext)
    list(APPEND QUELBO_PAGE_FONTS outfit-${subset}-${weight}-normal.woff2)
  endforeach()
endforeach()

set(QUELBO_PAGE_DIST_FILES index.html assets/style.css assets/build-config.js assets/fonts/LICENSE)
foreach(module IN LISTS QUELBO_PAGE_MODULES)
  list(APPEND QUELBO_PAGE_DIST_FILES assets/${module})
endforeach()
foreach(font IN LISTS QUELBO_PAGE_FONTS)
  list(APPEND QUELBO_PAGE_DIST_FILES assets/fonts/${font})
endforeach()
