# Reads the search paths (RUNPATH, RPATH) of ELF files with readelf -d and
# fails on any entry that is empty or relative: the loader resolves those
# against the working directory, from where a planted library would load.
#   -DREADELF=...           the readelf program
#   -DFILES="a;b"           built files, whose entries must be absolute
#   -DPACKED="a;b"          built files that the stand-in packs into its demo
#                           update as they are: no search path at all
#   -DBUILD_DIR=... -DPREFIX=...
#                           installs the build's client component into PREFIX
#                           and requires every installed ELF file to carry no
#                           search path at all
function(search_paths file out)
  execute_process(COMMAND ${READELF} -d ${file} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    message(FATAL_ERROR "readelf cannot read ${file}")
  endif()
  set(found "")
  string(REGEX MATCHALL "\\((RUNPATH|RPATH)\\)[^\n]*\\[[^]\n]*\\]" lines "${dynamic}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ".*\\[([^]]*)\\]" "\\1" value "${line}")
    list(APPEND found "[${value}]")
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(problems "")
foreach(file IN LISTS FILES)
  search_paths(${file} paths)
  foreach(path IN LISTS paths)
    string(REGEX REPLACE "^\\[(.*)\\]$" "\\1" value "${path}")
    # ':' separates entries; one at either end or two in a row make an empty one.
    string(REGEX MATCH "^:|:$|::" empty "${value}")
    if(NOT empty STREQUAL "" OR value STREQUAL "")
      list(APPEND problems "${file}: empty entry in ${path}")
    endif()
    string(REPLACE ":" ";" entries "${value}")
    foreach(entry IN LISTS entries)
      if(NOT entry STREQUAL "" AND NOT entry MATCHES "^/")
        list(APPEND problems "${file}: relative entry '${entry}' in ${path}")
      endif()
    endforeach()
  endforeach()
endforeach()

foreach(file IN LISTS PACKED)
  search_paths(${file} paths)
  if(paths)
    list(APPEND problems "${file}: packed into an update with the search path ${paths}")
  endif()
endforeach()

if(DEFINED PREFIX)
  file(REMOVE_RECURSE ${PREFIX})
  set(ENV{BRASTOVEL_INSTALL_DEVELOPMENT_BUILD} 1)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} --component client
                  RESULT_VARIABLE failed OUTPUT_QUIET)
  if(failed)
    message(FATAL_ERROR "cannot install the client into ${PREFIX}")
  endif()
  file(GLOB_RECURSE installed LIST_DIRECTORIES false ${PREFIX}/*)
  set(elf_files 0)
  foreach(file IN LISTS installed)
    file(READ ${file} magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")
      continue()
    endif()
    math(EXPR elf_files "${elf_files} + 1")
    search_paths(${file} paths)
    if(paths)
      list(APPEND problems "${file}: installed with the search path ${paths}")
    endif()
  endforeach()
  if(elf_files EQUAL 0)
    list(APPEND problems "no program installed into ${PREFIX}")
  endif()
  message(STATUS "${elf_files} installed programs and modules read")
endif()

list(LENGTH FILES built)
message(STATUS "${built} built programs and modules read")
if(problems)
  string(REPLACE ";" "\n" problems "${problems}")
  message(FATAL_ERROR "${problems}")
endif()
