// Requests of the pending members screen.
import type { BackendClient } from "../backend/client";
import type { VotingRight } from "./category-rules";
import type { PendingMember } from "./member-types";

interface PendingMemberRow extends Pick<
  PendingMember,
  "id" | "first_name" | "last_name" | "member_number" | "email" | "created_at" | "category_id"
> {
  member_categories: { name: string; voting_right_type: VotingRight } | null;
}

export type Outcome = { error: unknown };

async function latestEventName(client: BackendClient, memberId: string): Promise<string | null> {
  // A member who never checked in answers with "no row"; that is the normal case.
  const { data, error } = await client
    .from("checkins")
    .select("event_id, events(name)")
    .eq("member_id", memberId)
    .order("checked_in_at", { ascending: false })
    .limit(1)
    .single();
  if (error || !data) return null;
  const events = (data as unknown as { events: { name: string } | null }).events;
  return events?.name ?? null;
}

/** Active unconfirmed members, newest first, each with the event of its latest check-in. */
export async function loadPendingMembers(
  client: BackendClient,
  organizationId: string,
): Promise<{ members: PendingMember[]; error: null } | { members: null; error: unknown }> {
  const { data, error } = await client
    .from("members")
    .select(
      "id, first_name, last_name, member_number, email, created_at, category_id, member_categories(name, voting_right_type)",
    )
    .eq("organization_id", organizationId)
    .eq("is_confirmed", false)
    .eq("is_active", true)
    .order("created_at", { ascending: false });
  if (error || !data) return { members: null, error: error ?? {} };
  const rows = data as unknown as PendingMemberRow[];
  const eventNames = await Promise.all(
    rows.map((row) => latestEventName(client, row.id).catch(() => null)),
  );
  const members = rows.map((row, index) => ({
    id: row.id,
    first_name: row.first_name,
    last_name: row.last_name,
    member_number: row.member_number,
    email: row.email,
    created_at: row.created_at,
    category_id: row.category_id,
    category_name: row.member_categories?.name ?? null,
    voting_right_type: row.member_categories?.voting_right_type ?? null,
    event_name: eventNames[index],
  }));
  return { members, error: null };
}

export async function confirmMember(client: BackendClient, memberId: string): Promise<Outcome> {
  const { error } = await client.from("members").update({ is_confirmed: true }).eq("id", memberId);
  return { error };
}

/** Check-ins first, then the member; the member goes even when the first delete failed. */
export async function rejectMember(client: BackendClient, memberId: string): Promise<void> {
  await client.from("checkins").delete().eq("member_id", memberId);
  await client.from("members").delete().eq("id", memberId);
}
