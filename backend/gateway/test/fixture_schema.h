#pragma once
#include "schema_cache.h"

namespace tessaro::gateway::testing {

// A small copy of the app's tables with the foreign keys the screens embed along.
inline SchemaCache app_schema() {
    SchemaCache s;
    s.tables["organizations"] = {"organizations", {"id", "name", "slug", "theme_color"}};
    s.tables["organization_members"] = {"organization_members",
                                        {"id", "organization_id", "user_id", "role"}};
    s.tables["member_categories"] = {
        "member_categories", {"id", "organization_id", "name", "color", "voting_right_type"}};
    s.tables["members"] = {"members",
                           {"id", "organization_id", "first_name", "last_name", "category_id",
                            "is_active", "created_at"}};
    s.tables["events"] = {"events",
                          {"id", "organization_id", "name", "status", "checkin_id", "checkin_pin"}};
    s.tables["checkins"] = {"checkins",
                            {"id", "event_id", "member_id", "is_present", "checked_in_at"}};
    s.tables["people"] = {"people", {"id", "mentor_id", "name"}};
    auto fk = [&](std::string name, std::string table, std::string column, std::string ref) {
        s.foreign_keys.push_back({name, table, {column}, ref, {"id"}});
    };
    fk("organization_members_organization_id_fkey", "organization_members", "organization_id",
       "organizations");
    fk("member_categories_organization_id_fkey", "member_categories", "organization_id",
       "organizations");
    fk("members_organization_id_fkey", "members", "organization_id", "organizations");
    fk("members_category_id_fkey", "members", "category_id", "member_categories");
    fk("events_organization_id_fkey", "events", "organization_id", "organizations");
    fk("checkins_event_id_fkey", "checkins", "event_id", "events");
    fk("checkins_member_id_fkey", "checkins", "member_id", "members");
    fk("people_mentor_id_fkey", "people", "mentor_id", "people");
    s.functions.insert(
        {"generate_event_code", {"generate_event_code", {{"length", false}}, false, false}});
    s.functions.insert({"toggle_checkin_by_member_number",
                        {"toggle_checkin_by_member_number",
                         {{"p_event_id", false}, {"p_member_number", false}},
                         false,
                         false}});
    s.functions.insert({"touch", {"touch", {{"note", true}}, false, true}});
    return s;
}

}  // namespace tessaro::gateway::testing
