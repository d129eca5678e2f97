// The office's reads and writes of presence over time, each answering with a `Result`.
import type { BackendClient } from "../backend/client";
import { rows, settle, type BackendAnswer, type Result } from "../backend/result";
import type { LedgerRow } from "./ledger-csv";
import type { ReportFinding } from "./report-section";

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
  counts_for_quorum?: boolean;
  since: string;
}

export interface PresenceAt {
  at: string;
  present: number;
  /** Absent from a backend that does not tell voters apart. */
  present_voting?: number;
  required: number;
  reached: boolean;
  weights: { full: number; partial: number; none: number };
  has_ledger: boolean;
  members: PresentMember[];
}

const LEDGER_COLUMNS =
  "member_id,at,direction,member_number,first_name,last_name,voting_right_type,voting_weight,source,device_name,counts_for_quorum";

const LOAD_FALLBACK = "Der Anwesenheitsverlauf konnte nicht geladen werden.";
const FINDING_FALLBACK = "Die Feststellung konnte nicht gespeichert werden.";

// What the presence functions say when they refuse, in German.
const OWN_REFUSALS: Readonly<Record<string, string>> = {
  event_not_found: "Die Veranstaltung wurde nicht gefunden.",
  not_running:
    "Die Veranstaltung läuft nicht mehr. Die Beschlussfähigkeit kann nur während der Veranstaltung festgestellt werden.",
  label_too_long: "Der Anlass darf höchstens 200 Zeichen lang sein.",
  member_count_missing:
    "Die Beschlussfähigkeit kann nicht festgestellt werden: Die Zahl der stimmberechtigten Mitglieder fehlt. Trage sie im Event unter „Stimmberechtigte Mitglieder“ ein.",
  annotation_too_long: "Die Anmerkung darf höchstens 1000 Zeichen lang sein.",
  finding_not_found: "Die Feststellung wurde nicht gefunden.",
};

function ownCode(value: unknown): string | null {
  if (typeof value !== "object" || value === null) return null;
  const code = (value as { error?: unknown }).error;
  return typeof code === "string" ? code : null;
}

// The presence functions answer a refusal as `{ error: "…" }` with an HTTP error status,
// or (on an older gateway) with 200: both are failures, told apart by that code.
function withOwnRefusal(answer: BackendAnswer<unknown>): BackendAnswer<unknown> {
  const code = ownCode(answer.error) ?? ownCode(answer.data);
  if (code === null) return answer;
  return { ...answer, data: null, error: { message: code, code, status: answer.status } };
}

async function answerOf<T>(
  request: PromiseLike<BackendAnswer<unknown>>,
  fallback: string,
): Promise<Result<T>> {
  const result = await settle(
    Promise.resolve(request).then(withOwnRefusal),
    (answer) => answer.data as T,
    fallback,
  );
  if (result.ok || result.unreachable) return result;
  const own = OWN_REFUSALS[result.error.code];
  return own ? { ...result, message: own } : result;
}

export async function loadLedger(
  client: BackendClient,
  eventId: string,
): Promise<Result<LedgerEntry[]>> {
  return settle(
    client
      .from("checkin_ledger")
      .select(LEDGER_COLUMNS)
      .eq("event_id", eventId)
      .order("at", { ascending: true })
      .order("id", { ascending: true }),
    (answer): LedgerEntry[] => rows(answer),
    LOAD_FALLBACK,
  );
}

export async function loadFindings(
  client: BackendClient,
  eventId: string,
): Promise<Result<Finding[]>> {
  return settle(
    client
      .from("quorum_findings")
      .select("*")
      .eq("event_id", eventId)
      .order("found_at", { ascending: true }),
    (answer): Finding[] => rows(answer),
    LOAD_FALLBACK,
  );
}

export async function loadPresenceAt(
  client: BackendClient,
  eventId: string,
  at: Date,
): Promise<Result<PresenceAt>> {
  return answerOf<PresenceAt>(
    client.rpc("presence_at", { p_event_id: eventId, p_at: at.toISOString() }),
    LOAD_FALLBACK,
  );
}

export async function recordFinding(
  client: BackendClient,
  eventId: string,
  label: string,
): Promise<Result<Finding>> {
  return answerOf<Finding>(
    client.rpc("record_quorum_finding", {
      p_event_id: eventId,
      p_label: label.trim() === "" ? null : label.trim(),
    }),
    FINDING_FALLBACK,
  );
}

export async function annotateFinding(
  client: BackendClient,
  findingId: string,
  annotation: string,
): Promise<Result<Finding>> {
  return answerOf<Finding>(
    client.rpc("annotate_quorum_finding", {
      p_finding_id: findingId,
      p_annotation: annotation,
    }),
    FINDING_FALLBACK,
  );
}
