-- (d) one office account's slow reads: every member with its organization and all of
-- that organization's members again, as fast as the account's connections allow.
wrk.method = "GET"
wrk.path = "/rest/v1/members?select=id,organizations(members(id))&organization_id=eq.00000000-0000-4000-8000-00000000b001"
wrk.headers["apikey"] = os.getenv("PUBLISHABLE_KEY")
wrk.headers["Authorization"] = "Bearer " .. os.getenv("OFFICE_TOKEN")
