# Writes the page's service worker (FOLDER/sw.js) from SOURCE with the build's
# stamp: a hash of every other file in FOLDER that the page is made of, so
# that any change to one gives the worker a cache of its own.
#   cmake -DFOLDER=build-web -DSOURCE=web/page/sw.js -P cmake/webstamp.cmake
file(GLOB files RELATIVE ${FOLDER} ${FOLDER}/*.html ${FOLDER}/*.js ${FOLDER}/*.css ${FOLDER}/*.wasm
     ${FOLDER}/*.data ${FOLDER}/*.png ${FOLDER}/*.webmanifest)
list(REMOVE_ITEM files sw.js)
list(SORT files)
set(hashes "")
foreach(name IN LISTS files)
  file(SHA256 ${FOLDER}/${name} hash)
  string(APPEND hashes "${name} ${hash}\n")
endforeach()
string(SHA256 stamp "${hashes}")
string(SUBSTRING ${stamp} 0 16 stamp)
file(READ ${SOURCE} worker)
string(REPLACE "@THORNWHIRL_BUILD@" ${stamp} worker "${worker}")
# Rewritten only when it changes, so that it keeps its time otherwise.
set(old "")
if(EXISTS ${FOLDER}/sw.js)
  file(READ ${FOLDER}/sw.js old)
endif()
if(NOT old STREQUAL worker)
  file(WRITE ${FOLDER}/sw.js "${worker}")
endif()
