-- An office user on the running meeting: who is present now and who of them counts
-- towards the quorum. Line: office|<token>|<organization id>|<event id>.
dofile(os.getenv("BENCH_DIR") .. "/clients.lua")

function init()
  local office = client_fields(os.getenv("BENCH_OFFICE"), client)
  office_headers(office[2])
  wrk.method = "GET"
  wrk.path = "/rest/v1/checkins?select=is_present%2Ccounts_for_quorum&event_id=eq." .. office[4]
    .. "&is_present=eq.true"
end

response = judge(function(_, headers) return range_rows(headers) > 0 end)
