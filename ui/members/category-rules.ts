// Voting rights, weights and colours of member categories.

import type { VotingRight } from "../backend/database";

export type { VotingRight };

export const VOTING_RIGHT_ORDER: readonly VotingRight[] = ["full", "partial", "none"];

export const VOTING_RIGHTS: Record<
  VotingRight,
  { label: string; color: string; background: string; explanation: string }
> = {
  full: {
    label: "Ja",
    color: "#16A34A",
    background: "#DCFCE7",
    explanation: "Volles Stimmrecht – zählt vollständig zum Quorum.",
  },
  partial: {
    label: "Teils",
    color: "#D97706",
    background: "#FEF3C7",
    explanation: "Teilweises Stimmrecht – zählt zum Quorum, aber eingeschränkt.",
  },
  none: {
    label: "Nein",
    color: "#64748B",
    background: "#F1F5F9",
    explanation: "Kein Stimmrecht – wird beim Quorum nicht mitgezählt.",
  },
};

export const CATEGORY_PALETTE: readonly string[] = [
  "#2563EB",
  "#16A34A",
  "#D97706",
  "#DC2626",
  "#7C3AED",
  "#0891B2",
  "#DB2777",
  "#64748B",
];

export const DEFAULT_CATEGORY_COLOR = "#2563EB";

/** Exact text comparison: a picked "#2563eb" is a custom colour, not the first swatch. */
export function isPaletteColor(color: string): boolean {
  return CATEGORY_PALETTE.includes(color);
}

export function showsWeight(weightingOn: boolean, votingRight: VotingRight): boolean {
  return weightingOn && votingRight !== "none";
}

/** The weight a save writes: the entered one only while weighting applies, else 1. */
export function weightToWrite(
  weightingOn: boolean,
  votingRight: VotingRight,
  entered: number,
): number {
  return showsWeight(weightingOn, votingRight) ? entered : 1;
}

/** At least 1, in steps of 0.5. */
export function isValidWeight(weight: number): boolean {
  return Number.isFinite(weight) && weight >= 1 && Number.isInteger((weight - 1) * 2);
}

/** A stored weight as a plain number ("1.5"); the backend may send numeric as text. */
export function formatWeight(weight: number | string): string {
  const value = Number(weight);
  return Number.isFinite(value) ? String(value) : String(weight);
}

/** Fields that keep a category form from being sent; blanks are no name. */
export function invalidCategoryFields(
  draft: { name: string; voting_right_type: VotingRight; weight: string },
  weightingOn: boolean,
): Set<"name" | "weight"> {
  const invalid = new Set<"name" | "weight">();
  if (draft.name.trim() === "") invalid.add("name");
  if (
    showsWeight(weightingOn, draft.voting_right_type) &&
    (draft.weight.trim() === "" || !isValidWeight(Number(draft.weight)))
  ) {
    invalid.add("weight");
  }
  return invalid;
}
