# Renders one manual page as HTML for the Windows package: the page's Windows
# form (man-for-host.awk), with each reference to a page of the package,
# haldup-b(1), made a link to its file, and its command lines wrapped at the
# window's edge (the pages hold lines of 300 characters and more, which a
# browser would otherwise run off the right edge of the window).
#   cmake -DMANDOC=<mandoc> -DAWK=<awk> -DPAGE=<page.1> -DOUT=<page.html> -P man-to-html.cmake
execute_process(COMMAND ${AWK} -f ${CMAKE_CURRENT_LIST_DIR}/man-for-host.awk ${PAGE}
                COMMAND ${MANDOC} -T html
                OUTPUT_VARIABLE html RESULTS_VARIABLE statuses)
foreach(status ${statuses})
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the Windows form of ${PAGE} could not be rendered (${statuses})")
  endif()
endforeach()
string(REGEX REPLACE "<b>(haldup(-[abc])?)</b>\\(1\\)" "<a href=\"\\1.html\"><b>\\1</b>(1)</a>" html "${html}")
string(FIND "${html}" "</style>" style_end)
if(style_end EQUAL -1)
  message(FATAL_ERROR "mandoc's HTML for ${PAGE} has no style sheet to add to")
endif()
string(REPLACE "</style>" "  pre { white-space: pre-wrap; overflow-wrap: anywhere; }\n  </style>" html "${html}")
file(WRITE ${OUT} "${html}")
