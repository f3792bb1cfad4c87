# The chart of bench/run.sh: median CPU seconds of Tresk and of its peer for
# every job, on a logarithmic scale (grep on the all-zero file takes ten
# times longer than anything else).
#   gnuplot -e 'data="chart.dat"; output="chart.svg"; runs=5' bench/chart.gp
# `data` holds lines "job tresk-seconds peer-seconds".
set terminal svg size 1000,560 dynamic font "sans,12" background "white"
set output output
set title sprintf("Tresk and its peers: median CPU seconds (user + system) of %d runs", runs)
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set logscale y 10
set yrange [0.01:10]
set ylabel "CPU seconds (log scale)"
set grid ytics
set xtics rotate by -40 left scale 0 nomirror offset -1,-0.3
set bmargin 8
set key top left box opaque
plot data using 2:xtic(1) title "Tresk" linecolor rgb "#2b6cb0", \
     "" using 3 title "peer: cat, split, dd, grep -F" linecolor rgb "#b0b0b0"
