# One host's form of a manual page, from the page's one source. A page marks
# what holds on some hosts only with comment lines that roff ignores:
#   .\" host linux          the lines up to the next mark are for POSIX hosts only
#   .\" host windows dos    the lines up to the next mark are for the hosts
#                           named (windows, dos), each written as a comment:
#                           .\"| text
#   .\" host all            back to lines for every host
# A block whose hosts include linux is written as plain lines (the page as
# written is the POSIX page); any other block as comments. This filter keeps
# the lines for one host, uncommented, and drops the rest:
#   awk -v host=windows -f man-for-host.awk page.1 > page-for-windows.1
#   awk -v host=dos -f man-for-host.awk page.1 > page-for-dos.1
BEGIN {
  if (host == "") host = "windows"
  if (host != "windows" && host != "dos" && host != "linux") { print "no such host: " host > "/dev/stderr"; exit 2 }
  block = "all"
}
/^\.\\" host ([a-z]+ ?)+$/ {
  block = ""; mine = 0; plain = 0
  for (i = 3; i <= NF; ++i) {
    if ($i != "linux" && $i != "windows" && $i != "dos" && $i != "all") {
      print FILENAME ":" FNR ": no such host: " $i > "/dev/stderr"; failed = 1; exit 1
    }
    if ($i == host || $i == "all") mine = 1
    if ($i == "linux" || $i == "all") plain = 1
    block = block " " $i
  }
  opened = (block != " all")
  next
}
opened && !plain {
  if ($0 !~ /^\.\\"\|/) { print FILENAME ":" FNR ": a line for" block " not written as a comment" > "/dev/stderr"; failed = 1; exit 1 }
  if (mine) { sub(/^\.\\"\| ?/, ""); print }
  next
}
opened && !mine { next }
{ print }
END { if (failed) exit 1; if (opened) { print FILENAME ": a host block left open" > "/dev/stderr"; exit 1 } }
