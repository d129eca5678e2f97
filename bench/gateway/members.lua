-- (a) the kiosk's member load: active members with their category, as the door screen asks.
wrk.method = "GET"
wrk.path = "/rest/v1/members?select=id,member_number,first_name,last_name,category_id,is_active,member_categories(name,voting_right_type)&organization_id=eq.00000000-0000-4000-8000-00000000b001&is_active=eq.true&order=last_name.asc"
wrk.headers["apikey"] = os.getenv("PUBLISHABLE_KEY")
wrk.headers["Authorization"] = "Bearer " .. os.getenv("PUBLISHABLE_KEY")
wrk.headers["x-checkin-key"] = "bench-door-key"
