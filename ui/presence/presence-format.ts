// How findings and presence figures read on screen, and the time a presence query starts
// from. Times are Berlin wall time throughout, as everywhere else in the program.
import { berlinInstant } from "../shared/berlin-instant";
import { berlinWallTime } from "../shared/dates";
import { presentText } from "../shared/quorum";

export type VotingRightType = "full" | "partial" | "none";

export interface WeightSums {
  full: number;
  partial: number;
  none: number;
}

export const REACHED = "Beschlussfähig";
export const NOT_REACHED = "Nicht beschlussfähig";
export const NO_LABEL = "ohne Anlass";
export const NO_WEIGHTS = "keine Stimmgewichte anwesend";

const WEIGHT_NAMES: ReadonlyArray<readonly [VotingRightType, string]> = [
  ["full", "Vollstimmrecht"],
  ["partial", "Teilstimmrecht"],
  ["none", "Kein Stimmrecht"],
];

const pad = (n: number) => String(n).padStart(2, "0");

/** A voting weight the German way: "1,5"; the server sends numerics as numbers or text. */
export function formatWeight(value: number | string): string {
  const number = Number(value);
  if (!Number.isFinite(number)) return "–";
  return String(Math.round(number * 100) / 100).replace(".", ",");
}

/** All three voting-right types with their sums, zeros included, in the usual order. */
export function weightRows(
  weights: WeightSums,
): { type: VotingRightType; name: string; sum: string }[] {
  return WEIGHT_NAMES.map(([type, name]) => ({ type, name, sum: formatWeight(weights[type]) }));
}

/** "Vollstimmrecht 3 · Teilstimmrecht 1,5": the types someone present holds. */
export function weightSummary(weights: WeightSums): string {
  const parts = WEIGHT_NAMES.filter(([type]) => Number(weights[type]) > 0).map(
    ([type, name]) => `${name} ${formatWeight(weights[type])}`,
  );
  return parts.length ? parts.join(" · ") : NO_WEIGHTS;
}

/** A finding's weights as the server stores them, in columns of their own. */
export function findingWeights(finding: {
  weight_full: number;
  weight_partial: number;
  weight_none: number;
}): WeightSums {
  return {
    full: Number(finding.weight_full),
    partial: Number(finding.weight_partial),
    none: Number(finding.weight_none),
  };
}

/** "19:42:05" in Berlin time: findings a few seconds apart must read apart. */
export function clockWithSeconds(at: string): string {
  const instant = new Date(at);
  if (Number.isNaN(instant.getTime())) return "–";
  const t = berlinWallTime(instant);
  return `${pad(t.hour)}:${pad(t.minute)}:${pad(t.second)}`;
}

export function verdict(reached: boolean): string {
  return reached ? REACHED : NOT_REACHED;
}

/**
 * The moment a presence query of a meeting starts from: the end of a finished meeting,
 * else now (also for a finished meeting whose end is unknown).
 */
export function defaultQueryTime(
  event: { status: string; finished_at: string | null },
  now: Date,
): Date {
  if (event.status === "finished" && event.finished_at) {
    const end = new Date(event.finished_at);
    if (!Number.isNaN(end.getTime())) return end;
  }
  return now;
}

/** The value of a date-time field ("2026-03-22T19:42:05") for an instant, in Berlin time. */
export function timeFieldValue(instant: Date): string {
  const t = berlinWallTime(instant);
  return `${t.year}-${pad(t.month)}-${pad(t.day)}T${pad(t.hour)}:${pad(t.minute)}:${pad(t.second)}`;
}

/** The instant a date-time field names in Berlin time; null while it is incomplete. */
export function instantOfTimeField(value: string): Date | null {
  if (!/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d+)?)?$/.test(value)) return null;
  const instant = berlinInstant(value);
  return instant && !Number.isNaN(instant.getTime()) ? instant : null;
}

/**
 * What a presence query says for a meeting whose arrivals and departures were never
 * recorded one by one: its figures would read as nobody present, which is not known.
 */
export function noLedgerText(status: string): string {
  return status === "finished"
    ? "Für diese Veranstaltung gibt es keinen Verlauf: Sie wurde durchgeführt, bevor jede Ankunft und jeder Abgang einzeln erfasst wurde."
    : "Für diese Veranstaltung ist noch keine Ankunft und kein Abgang erfasst.";
}

/** A present figure: heads, and of them the voters where they differ and are known. */
export function findingPresentText(figures: { present: number; present_voting?: number | null }) {
  return presentText({
    present: figures.present,
    voting: figures.present_voting ?? figures.present,
  });
}

/**
 * The voting right a present member had at the check-in. The ledger notes members without a
 * category as "none" but counts them towards the quorum; they have no category's right to show.
 */
export function presentMemberVotingRight(member: {
  voting_right_type: VotingRightType;
  counts_for_quorum?: boolean;
}): string {
  if (member.voting_right_type === "none" && member.counts_for_quorum === true) return "–";
  return WEIGHT_NAMES.find(([type]) => type === member.voting_right_type)?.[1] ?? "–";
}
