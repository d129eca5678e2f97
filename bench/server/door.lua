-- A door: toggles the check-in of a random active member of its meeting, as a card tap
-- does, with the door key its opening gave it. Line: door|<event id>|<door key>.
dofile(os.getenv("BENCH_DIR") .. "/clients.lua")

function init()
  local door = client_fields(os.getenv("BENCH_DOORS"), client)
  event_id = door[2]
  wrk.method = "POST"
  wrk.path = "/rest/v1/rpc/toggle_checkin_by_member_number"
  wrk.headers["apikey"] = os.getenv("PUBLISHABLE_KEY")
  wrk.headers["Authorization"] = "Bearer " .. os.getenv("PUBLISHABLE_KEY")
  wrk.headers["Content-Type"] = "application/json"
  wrk.headers["x-checkin-key"] = door[3]
  math.randomseed(os.time() + client * 7919)
end

function request()
  -- members 1001 to 1980 are active; the rest are not the door's
  local body = string.format('{"p_event_id":"%s","p_member_number":"%d","p_source":"card"}',
    event_id, 1000 + math.random(1, 980))
  return wrk.format(nil, nil, nil, body)
end

response = judge(function(_, _, body) return string.find(body, '"success"%s*:%s*true') ~= nil end)
