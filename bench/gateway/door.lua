-- (d) the door's toggle as in (b), reporting the 95th percentile that wrk does not print.
dofile(os.getenv("BENCH_DIR") .. "/toggle.lua")
done = function(summary, latency, requests)
  io.write(string.format("p95_us %d\n", latency:percentile(95)))
end
