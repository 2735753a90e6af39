# The bench's listing of `records` records: a title, column headings and
# station lines, each ended by CR LF, as a file server lists its stations.
#   awk -v records=1000 -f bench/bench_listing.awk >STATIONS
BEGIN {
  printf "Stations logged in on file server SERVER1\r\n"
  printf "Conn   Name        Network     Node address\r\n"
  for (i = 1; i <= records - 2; i++)
    printf "%-7d%-12s[%8s]  [%12X]\r\n", i, sprintf("STATION%d", i), "1A2B", 439041101 + i * 7919
}
