# The Windows form of a manual page, from the page's one source. A page marks
# what holds on one host only with comment lines that roff ignores:
#   .\" host linux      the lines up to the next mark are for POSIX hosts only
#   .\" host windows    the lines up to the next mark are for Windows only,
#                       each written as a comment: .\"| text
#   .\" host all        back to lines for every host
# The page as written is the POSIX page (the Windows lines are comments); this
# filter drops the POSIX-only lines and uncomments the Windows ones.
#   awk -f man-for-windows.awk page.1 > page-for-windows.1
/^\.\\" host (linux|windows|all)$/ { host = $3; next }
host == "linux" { next }
host == "windows" {
  if ($0 !~ /^\.\\"\|/) { print FILENAME ":" FNR ": a Windows line not written as a comment" > "/dev/stderr"; failed = 1; exit 1 }
  sub(/^\.\\"\| ?/, "")
  print
  next
}
{ print }
END { if (failed) exit 1; if (host != "" && host != "all") { print FILENAME ": a host block left open" > "/dev/stderr"; exit 1 } }
