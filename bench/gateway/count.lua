-- (c) the pending badge's exact count, as the signed-in office asks it.
wrk.method = "HEAD"
wrk.path = "/rest/v1/members?select=*&organization_id=eq.00000000-0000-4000-8000-00000000b001&is_confirmed=eq.false&is_active=eq.true"
wrk.headers["apikey"] = os.getenv("PUBLISHABLE_KEY")
wrk.headers["Authorization"] = "Bearer " .. os.getenv("OFFICE_TOKEN")
wrk.headers["Prefer"] = "count=exact"
