-- Shared by the load scripts. Each wrk thread is one client (a door or an office user)
-- with one connection, and takes its own line of the clients file: its credentials and
-- what it works on. A request counts as refused when the answer is not 2xx, or when it is
-- 2xx and still says no (a toggle without success, a list or count without rows), which
-- is how a door or office user that lost access would see it. done() prints one line for
-- the runner, in microseconds.
-- With BENCH_PAUSE_MS a client waits that long before each request, as a door between two
-- cards or an office user between two screens; without it, it asks again at once.
local pause = tonumber(os.getenv("BENCH_PAUSE_MS") or "")
if pause then
  function delay() return pause end
end

local threads = {}
local clients = 0
non2xx, refused = 0, 0

function setup(thread)
  clients = clients + 1
  thread:set("client", clients)
  table.insert(threads, thread)
end

-- The fields of line `n` of `path`, split at "|".
function client_fields(path, n)
  local i = 0
  for line in io.lines(path) do
    i = i + 1
    if i == n then
      local fields = {}
      for field in string.gmatch(line, "[^|]+") do table.insert(fields, field) end
      return fields
    end
  end
  error(path .. " has no line " .. n)
end

-- The office's requests carry the publishable key and the user's token, as the program sends them.
function office_headers(token)
  wrk.headers["apikey"] = os.getenv("PUBLISHABLE_KEY")
  wrk.headers["Authorization"] = "Bearer " .. token
end

-- Counts the answer; `says_yes(status, headers, body)` tells a 2xx that grants from one
-- that refuses.
function judge(says_yes)
  return function(status, headers, body)
    if status < 200 or status > 299 then
      non2xx = non2xx + 1
    elseif not says_yes(status, headers, body) then
      refused = refused + 1
    end
  end
end

-- The rows an answer's Content-Range names: "0-999/*" or "*/960".
function range_rows(headers)
  local range = headers["Content-Range"] or headers["content-range"] or ""
  local total = string.match(range, "^%*/(%d+)$")
  if total then return tonumber(total) end
  local first, last = string.match(range, "^(%d+)-(%d+)/")
  if first then return tonumber(last) - tonumber(first) + 1 end
  return 0
end

function done(summary, latency, requests)
  local counted_non2xx, counted_refused = 0, 0
  for _, thread in ipairs(threads) do
    counted_non2xx = counted_non2xx + (thread:get("non2xx") or 0)
    counted_refused = counted_refused + (thread:get("refused") or 0)
  end
  local e = summary.errors
  io.write(string.format(
    "result requests=%d duration_us=%d p50_us=%d p95_us=%d p99_us=%d non2xx=%d refused=%d socket_errors=%d\n",
    summary.requests, summary.duration, latency:percentile(50), latency:percentile(95),
    latency:percentile(99), counted_non2xx, counted_refused,
    e.connect + e.read + e.write + e.timeout))
end
