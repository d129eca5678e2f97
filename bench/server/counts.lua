-- An office user's figures: the dashboard's exact counts and the pending badge, in turn.
-- Line: office|<token>|<organization id>|<event id>.
dofile(os.getenv("BENCH_DIR") .. "/clients.lua")

local paths = {}
local turn = 0

function init()
  local office = client_fields(os.getenv("BENCH_OFFICE"), client)
  office_headers(office[2])
  wrk.method = "HEAD"
  wrk.headers["Prefer"] = "count=exact"
  local organization = "&organization_id=eq." .. office[3]
  paths = {
    "/rest/v1/members?select=*" .. organization .. "&is_active=eq.true&is_confirmed=eq.true",
    "/rest/v1/members?select=id" .. organization .. "&is_confirmed=eq.false&is_active=eq.true",
    "/rest/v1/checkins?select=*&event_id=eq." .. office[4] .. "&is_present=eq.true",
  }
end

function request()
  turn = turn % #paths + 1
  return wrk.format(nil, paths[turn])
end

response = judge(function(_, headers) return range_rows(headers) > 0 end)
