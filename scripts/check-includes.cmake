# Refuses every include that is written relative to the including file instead of from the
# root of the tree: "../data/Table.h", "./x.h", or "ui/MainWindow.h" written in shell/ (found
# beside the including file). Such an include reaches a header without the layer views of
# the build (CMakeLists.txt), so that a layer could see what lies above it.
#
#   cmake -DROOT=<tree> [-DFOLDERS="base;data"] -P scripts/check-includes.cmake
#
# Exits with an error naming each offending line; quiet when there is none.
# With -DSELF_TEST=<scratch folder> it instead writes a small tree with one offence of
# each kind into the scratch folder, checks it, and fails unless every offence is named.

if(NOT DEFINED FOLDERS)
  set(FOLDERS base data trade intake mail shell tests bench tools)
endif()

# The offending lines of the tree: "<file>:<line>: <include>" each.
function(zovrant_include_offences root folders out)
  set(found)
  foreach(folder ${folders})
    file(GLOB_RECURSE files LIST_DIRECTORIES false
      ${root}/${folder}/*.h ${root}/${folder}/*.cpp ${root}/${folder}/*.hpp)
    foreach(file ${files})
      get_filename_component(dir ${file} DIRECTORY)
      file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
      foreach(line ${lines})
        if(NOT line MATCHES "#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
          continue()
        endif()
        set(name ${CMAKE_MATCH_1})
        set(bad FALSE)
        if(name MATCHES "(^|/)\\.\\.?/")
          set(bad TRUE) # climbs out of (or names) the including file's folder
        elseif(line MATCHES "\"" AND EXISTS ${dir}/${name})
          set(bad TRUE) # found beside the including file before any include path
        endif()
        if(bad)
          file(RELATIVE_PATH shown ${root} ${file})
          list(APPEND found "${shown}: ${name}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

if(DEFINED SELF_TEST)
  set(tree ${SELF_TEST}/include-check-tree)
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/data/Table.h "#pragma once\n")
  file(WRITE ${tree}/shell/ui/MainWindow.h "#pragma once\n")
  file(WRITE ${tree}/shell/Upward.cpp "#include \"../data/Table.h\"\n")
  file(WRITE ${tree}/shell/Beside.cpp "#include \"ui/MainWindow.h\"\n")
  file(WRITE ${tree}/shell/Here.cpp "#include \"./Upward.h\"\n")
  file(WRITE ${tree}/shell/Fine.cpp "#include \"data/Table.h\"\n#include <QString>\n")
  zovrant_include_offences(${tree} "data;shell" offences)
  set(expected "shell/Beside.cpp: ui/MainWindow.h" "shell/Here.cpp: ./Upward.h"
               "shell/Upward.cpp: ../data/Table.h")
  list(SORT offences)
  if(NOT offences STREQUAL expected)
    message(FATAL_ERROR "the include check named:\n  ${offences}\ninstead of:\n  ${expected}")
  endif()
  file(REMOVE_RECURSE ${tree})
  return()
endif()

if(NOT DEFINED ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<tree> -P check-includes.cmake")
endif()
zovrant_include_offences(${ROOT} "${FOLDERS}" offences)
if(offences)
  list(JOIN offences "\n  " shown)
  message(FATAL_ERROR "includes written relative to the including file (write them from the "
                      "root of the tree, e.g. \"data/Table.h\"):\n  ${shown}")
endif()
