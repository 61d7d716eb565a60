# Compiles a target's sources a few at a time as one unit ("unity build"):
# the headers they share are parsed, and the inline code they share is
# generated, once a unit instead of once a file.
#
# Units never span folders: a source's file-local names (helpers in an
# unnamed namespace, static functions) only have to differ from those of
# its folder's other sources, and adding a file regroups its own folder
# alone. A folder of n sources is cut into equal units of at most
# batch_size, in name order.
#
# quellmoor_unity_groups(target root batch_size SOLO source...)
# root: the folder the sources' paths are taken relative to.
# SOLO: sources compiled on their own (their local names clash with a
# neighbour's, or their headers' macros would leak into the next source).
function(quellmoor_unity_groups target root batch_size)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "SOLO")
  set(solo "")
  foreach(source IN LISTS arg_SOLO)
    list(APPEND solo "${root}/${source}")
  endforeach()
  get_target_property(sources ${target} SOURCES)
  set(folders "")
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$" OR source IN_LIST solo)
      continue()
    endif()
    get_source_file_property(skip ${source} SKIP_UNITY_BUILD_INCLUSION)
    if(skip)
      continue()
    endif()
    get_filename_component(folder ${source} DIRECTORY)
    file(RELATIVE_PATH folder ${root} ${folder})
    if(folder STREQUAL "")
      set(folder top)
    endif()
    string(MAKE_C_IDENTIFIER "${folder}" key)
    list(APPEND folders ${key})
    list(APPEND files_${key} ${source})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(key IN LISTS folders)
    list(SORT files_${key})
    list(LENGTH files_${key} count)
    math(EXPR units "(${count} + ${batch_size} - 1) / ${batch_size}")
    math(EXPR per_unit "(${count} + ${units} - 1) / ${units}")
    set(index 0)
    foreach(source IN LISTS files_${key})
      math(EXPR unit "${index} / ${per_unit}")
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${key}_${unit}")
      math(EXPR index "${index} + 1")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
