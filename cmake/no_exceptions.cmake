# The layers that every host shares, a host without a C++ run-time included
# (job/, dos/, the editions and their programs), build without exceptions and
# run-time type information in every build: the one way they end a run is the
# only one they have. The tests that link them may use exceptions of their own.
function(haldup_without_exceptions)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
  endforeach()
endfunction()
