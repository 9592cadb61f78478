# Writes one file (OUTPUT) of the page's parts (PARTS, a list, in order): the
# browser then fetches and parses the page's scripts, or its styles, at once,
# not as a queue of small files before the game can start.
#   cmake -DOUTPUT=build-web/page.js -DPARTS="a.js;b.js" -P cmake/webbundle.cmake
set(bundle "")
foreach(part IN LISTS PARTS)
  file(READ ${part} text)
  get_filename_component(name ${part} NAME)
  string(APPEND bundle "/* ${name} */\n${text}")
endforeach()
# Rewritten only when it changes, so that it keeps its time otherwise.
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL bundle)
  file(WRITE ${OUTPUT} "${bundle}")
endif()
