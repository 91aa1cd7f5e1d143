# Makes the Windows package of a build folder (cpack -G ZIP) in a scratch
# folder, unpacks it, and checks what a user gets: the three programs, which
# need no DLL that Windows does not ship, the README, the licence and the
# manual pages as HTML, linked to one another.
#   cmake -DBUILD=<build folder> -DSCRATCH=<folder> -DOBJDUMP=<objdump> -DVERSION=<x.y.z> -P package_check.cmake
cmake_minimum_required(VERSION 3.25)
set(name haldup-${VERSION}-win64)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND cpack -G ZIP --config ${BUILD}/CPackConfig.cmake -B ${SCRATCH}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR NOT EXISTS ${SCRATCH}/${name}.zip)
  message(FATAL_ERROR "cpack made no ${name}.zip:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${name}.zip WORKING_DIRECTORY ${SCRATCH}
                COMMAND_ERROR_IS_FATAL ANY)

set(expected haldup-a.exe haldup-b.exe haldup-c.exe README.md LICENSE.txt
    manual/haldup.html manual/haldup-a.html manual/haldup-b.html manual/haldup-c.html)
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${SCRATCH}/${name} ${SCRATCH}/${name}/*)
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "the package holds\n  ${found}\ninstead of\n  ${expected}")
endif()

# Windows' own DLLs; the C++ run-time, libgcc and winpthread are linked in.
set(system_dlls KERNEL32.dll msvcrt.dll ADVAPI32.dll ntdll.dll USER32.dll SHELL32.dll)
foreach(program haldup-a haldup-b haldup-c)
  execute_process(COMMAND ${OBJDUMP} -p ${SCRATCH}/${name}/${program}.exe OUTPUT_VARIABLE headers
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "DLL Name: [^\n]+" dlls "${headers}")
  if(NOT dlls)
    message(FATAL_ERROR "${program}.exe names no DLL: is it a Windows program?")
  endif()
  foreach(line ${dlls})
    string(REPLACE "DLL Name: " "" dll "${line}")
    if(NOT dll IN_LIST system_dlls)
      message(FATAL_ERROR "${program}.exe needs ${dll}, which Windows does not ship")
    endif()
  endforeach()
endforeach()

foreach(page haldup-a haldup-b haldup-c)
  file(READ ${SCRATCH}/${name}/manual/${page}.html html)
  string(TOUPPER ${page} title)
  if(NOT html MATCHES "<title>${title}\\(1\\)</title>")
    message(FATAL_ERROR "manual/${page}.html has no title ${title}(1)")
  endif()
  if(NOT html MATCHES "href=\"haldup[-a-c]*\\.html\"")
    message(FATAL_ERROR "manual/${page}.html links to no other page of the package")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
