// The three reads of an attendance export.
import type { PostgrestSingleResponse } from "@supabase/supabase-js";
import type { BackendClient } from "../../backend/client";

export interface ExportCheckin {
  member_id: string;
  is_present: boolean;
  checked_in_at: string | null;
  checked_out_at: string | null;
}

export interface ExportMember {
  id: string;
  member_number: string | null;
  first_name: string;
  last_name: string;
  member_categories: { name: string; voting_right_type: string } | null;
}

async function listOrEmpty<T>(
  request: PromiseLike<{ data: unknown; error: unknown }>,
): Promise<T[]> {
  try {
    const { data, error } = await request;
    return error || !Array.isArray(data) ? [] : (data as T[]);
  } catch {
    return [];
  }
}

export function loadEventCheckins(
  client: BackendClient,
  eventId: string,
): Promise<ExportCheckin[]> {
  return listOrEmpty(
    client
      .from("checkins")
      .select("member_id, is_present, checked_in_at, checked_out_at")
      .eq("event_id", eventId),
  );
}

/** The event's organization, or null when it cannot be read. */
export async function loadEventOrganization(
  client: BackendClient,
  eventId: string,
): Promise<string | null> {
  try {
    const { data, error }: PostgrestSingleResponse<{ organization_id: string }> = await client
      .from("events")
      .select("organization_id")
      .eq("id", eventId)
      .single();
    return error || !data ? null : data.organization_id;
  } catch {
    return null;
  }
}

export function loadActiveMembers(
  client: BackendClient,
  organizationId: string,
): Promise<ExportMember[]> {
  return listOrEmpty(
    client
      .from("members")
      .select(
        "id, member_number, first_name, last_name, member_categories(name, voting_right_type)",
      )
      .eq("organization_id", organizationId)
      .eq("is_active", true)
      .order("last_name", { ascending: true }),
  );
}
