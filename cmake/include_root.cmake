# Layers the build enforces. No folder of the sources is on a global include
# path: each library reaches its own headers through an include root of its
# own, a folder in the build tree that holds a link to that library's folder
# and nothing else, so that an include keeps the form "host/files.h". A
# library links only the layers below it (host <- dos <- job <- editions), and
# its root reaches the targets that link it, never those below it: a header
# of a layer above or beside is not found, and the file that includes it does
# not build.
#
# haldup_include_root(target folder) makes build/include/<target>/<folder> a
# link to the source folder <folder> (for instance edition_c/runtime) and puts
# that root on target's public include path.
function(haldup_include_root target folder)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()
