# Checksums of a folder of generated assets. MODE=write records them right
# after the generator ran; MODE=check fails, naming the files, when one was
# changed, removed or added since (the tests must leave the assets alone).
#   cmake -DMODE=write|check -DDIR=<folder> -DMANIFEST=<file> -P asset_manifest.cmake
cmake_minimum_required(VERSION 3.25)

function(folder_sums dir out)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${dir} ${dir}/*)
  list(SORT files)
  set(lines "")
  foreach(f IN LISTS files)
    file(SHA256 ${dir}/${f} h)
    list(APPEND lines "${h}  ${f}")
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

if(NOT DIR OR NOT MANIFEST OR NOT MODE MATCHES "^(write|check)$")
  message(FATAL_ERROR "usage: cmake -DMODE=write|check -DDIR=<folder> -DMANIFEST=<file> -P asset_manifest.cmake")
endif()
if(NOT IS_DIRECTORY ${DIR})
  message(FATAL_ERROR "${DIR}: no such folder")
endif()
folder_sums(${DIR} now)

if(MODE STREQUAL "write")
  list(JOIN now "\n" text)
  file(WRITE ${MANIFEST} "${text}\n")
  return()
endif()

file(STRINGS ${MANIFEST} before)
if(NOT now STREQUAL before)
  set(gone ${before})
  list(REMOVE_ITEM gone ${now})
  set(came ${now})
  list(REMOVE_ITEM came ${before})
  list(LENGTH gone n_gone)
  list(LENGTH came n_came)
  # The first lines of each side name the files; a folder emptied whole
  # would list hundreds.
  foreach(side gone came)
    list(SUBLIST ${side} 0 20 ${side})
  endforeach()
  list(TRANSFORM gone PREPEND "  was: ")
  list(TRANSFORM came PREPEND "  now: ")
  list(JOIN gone "\n" gone)
  list(JOIN came "\n" came)
  message(FATAL_ERROR "${DIR} differs from what its generator wrote (${MANIFEST}): "
    "${n_gone} entries changed or gone, ${n_came} changed or new\n${gone}\n${came}")
endif()
