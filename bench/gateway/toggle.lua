-- (b) the door's toggle, for a random member each time.
wrk.method = "POST"
wrk.path = "/rest/v1/rpc/toggle_checkin_by_member_number"
wrk.headers["apikey"] = os.getenv("PUBLISHABLE_KEY")
wrk.headers["Authorization"] = "Bearer " .. os.getenv("PUBLISHABLE_KEY")
wrk.headers["Content-Type"] = "application/json"
wrk.headers["x-checkin-key"] = "bench-door-key"
request = function()
  local body = string.format('{"p_event_id":"00000000-0000-4000-8000-00000000e001","p_member_number":"B%04d"}', math.random(1, 500))
  return wrk.format(nil, nil, nil, body)
end
