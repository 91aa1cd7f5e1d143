# Renders one manual page as HTML for the Windows package, with each
# reference to a page of the package, haldup-b(1), made a link to its file.
#   cmake -DMANDOC=<mandoc> -DPAGE=<page.1> -DOUT=<page.html> -P man-to-html.cmake
execute_process(COMMAND ${MANDOC} -T html ${PAGE} OUTPUT_VARIABLE html RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mandoc could not render ${PAGE}")
endif()
string(REGEX REPLACE "<b>(haldup(-[abc])?)</b>\\(1\\)" "<a href=\"\\1.html\"><b>\\1</b>(1)</a>" html "${html}")
file(WRITE ${OUT} "${html}")
