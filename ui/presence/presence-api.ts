// The office's reads and writes of presence over time. Every call answers with the data
// or with the error, never with an empty stand-in.
import type { BackendClient } from "../backend/client";
import type { LedgerRow } from "./ledger-csv";
import type { ReportFinding } from "./report-section";

export type PresenceResult<T> = { ok: true; data: T } | { ok: false; error: unknown };

export interface LedgerEntry extends LedgerRow {
  member_id: string;
}

export interface Finding extends ReportFinding {
  id: string;
  source: "door" | "office";
}

export interface PresentMember {
  member_id: string;
  member_number: string | null;
  first_name: string;
  last_name: string;
  voting_right_type: "full" | "partial" | "none";
  voting_weight: number;
  since: string;
}

export interface PresenceAt {
  at: string;
  present: number;
  required: number;
  reached: boolean;
  weights: { full: number; partial: number; none: number };
  has_ledger: boolean;
  members: PresentMember[];
}

const LEDGER_COLUMNS =
  "member_id,at,direction,member_number,first_name,last_name,voting_right_type,voting_weight,source,device_name";

function answerOf<T>(response: { data: unknown; error: unknown }): PresenceResult<T> {
  if (response.error) return { ok: false, error: response.error };
  const data = response.data as { error?: unknown } | null;
  if (data && typeof data === "object" && "error" in data && typeof data.error === "string") {
    return { ok: false, error: { code: data.error, message: data.error } };
  }
  return { ok: true, data: response.data as T };
}

export async function loadLedger(
  client: BackendClient,
  eventId: string,
): Promise<PresenceResult<LedgerEntry[]>> {
  return answerOf<LedgerEntry[]>(
    await client
      .from("checkin_ledger")
      .select(LEDGER_COLUMNS)
      .eq("event_id", eventId)
      .order("at", { ascending: true })
      .order("id", { ascending: true }),
  );
}

export async function loadFindings(
  client: BackendClient,
  eventId: string,
): Promise<PresenceResult<Finding[]>> {
  return answerOf<Finding[]>(
    await client
      .from("quorum_findings")
      .select("*")
      .eq("event_id", eventId)
      .order("found_at", { ascending: true }),
  );
}

export async function loadPresenceAt(
  client: BackendClient,
  eventId: string,
  at: Date,
): Promise<PresenceResult<PresenceAt>> {
  return answerOf<PresenceAt>(
    await client.rpc("presence_at", { p_event_id: eventId, p_at: at.toISOString() }),
  );
}

export async function recordFinding(
  client: BackendClient,
  eventId: string,
  label: string,
): Promise<PresenceResult<Finding>> {
  return answerOf<Finding>(
    await client.rpc("record_quorum_finding", {
      p_event_id: eventId,
      p_label: label.trim() === "" ? null : label.trim(),
    }),
  );
}

export async function annotateFinding(
  client: BackendClient,
  findingId: string,
  annotation: string,
): Promise<PresenceResult<Finding>> {
  return answerOf<Finding>(
    await client.rpc("annotate_quorum_finding", {
      p_finding_id: findingId,
      p_annotation: annotation,
    }),
  );
}
