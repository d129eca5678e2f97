-- An office user opening the members screen: all members of the organization with their
-- category, by last name. Line: office|<token>|<organization id>|<event id>.
dofile(os.getenv("BENCH_DIR") .. "/clients.lua")

function init()
  local office = client_fields(os.getenv("BENCH_OFFICE"), client)
  office_headers(office[2])
  wrk.method = "GET"
  wrk.path = "/rest/v1/members?select=*%2Cmember_categories%28name%2Ccolor%29&organization_id=eq."
    .. office[3] .. "&order=last_name.asc"
end

response = judge(function(_, headers) return range_rows(headers) == 1000 end)
