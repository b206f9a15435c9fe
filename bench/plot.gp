# CPU time against entries and against virtual hosts, from the data files
# bench/run.sh writes. Variables: listing, config, output.
set terminal svg size 960,420 dynamic font "sans,11"
set output output
set multiplot layout 1,2
set logscale xy
set grid
set key top left
set ylabel "CPU time (ms, user + system)"
set format x "%.0s%c"
set format y "%g"
set style data linespoints

set title "Listing a directory"
set xlabel "entries"
set xrange [7:1500000]
plot listing using 1:2 title "C floor", \
     listing using 1:3 title "tav\\_apache\\_ls", \
     listing using 1:4 title "tav\\_iplanet\\_ls", \
     listing using 1:5 title "find -printf", \
     listing using 1:6 title "ls -U -l"

set title "Scanning httpd.conf (5 aliases per host)"
set xlabel "virtual hosts"
set xrange [700:120000]
plot config using 1:2 title "C floor", \
     config using 1:3 title "tav\\_apache\\_ls", \
     config using 1:4 title "tav\\_apache\\_ls, included files"
unset multiplot
