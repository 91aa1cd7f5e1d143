# Adds every folder below the calling folder that holds a CMakeLists.txt, in
# name order: each is a group (of tests, of benchmarks). The folders named
# after EXCEPT are left out.
function(haldup_add_subfolders)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "EXCEPT")
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    get_filename_component(folder ${child} NAME)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt AND NOT folder IN_LIST arg_EXCEPT)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
