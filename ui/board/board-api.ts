// The hall display reads one server function: figures of a running meeting, never names.
import type { BackendClient } from "../backend/client";
import { settle } from "../backend/result";

export interface BoardFinding {
  found_at: string;
  label: string | null;
  present: number;
  present_voting?: number | null;
  required: number;
  reached: boolean;
}

export interface BoardFigures {
  name: string;
  present: number;
  /** Those present who count towards the quorum; absent from older servers. */
  present_voting?: number;
  required: number;
  reached: boolean;
  /** No number of entitled members entered for the meeting. */
  member_count_missing?: boolean;
  latest_finding: BoardFinding | null;
}

export type BoardAnswer =
  | { kind: "figures"; figures: BoardFigures }
  | { kind: "not_found" }
  | { kind: "throttled" }
  | { kind: "unreachable" }
  | { kind: "failed" };

function isFigures(value: unknown): value is BoardFigures {
  if (typeof value !== "object" || value === null) return false;
  const v = value as Record<string, unknown>;
  return (
    typeof v.name === "string" &&
    typeof v.present === "number" &&
    typeof v.required === "number" &&
    typeof v.reached === "boolean"
  );
}

export async function loadBoardFigures(
  client: BackendClient,
  boardId: string,
  boardPin: string,
): Promise<BoardAnswer> {
  const result = await settle(
    client.rpc("board_figures", { p_board_id: boardId, p_board_pin: boardPin }),
    (answer) => answer.data as { error?: unknown } | null,
  );
  if (!result.ok) {
    if (result.error.status === 429) return { kind: "throttled" };
    return { kind: result.unreachable ? "unreachable" : "failed" };
  }
  const answer = result.data;
  if (answer?.error === "too_many_attempts") return { kind: "throttled" };
  if (answer?.error === "not_found") return { kind: "not_found" };
  if (!isFigures(answer)) return { kind: "failed" };
  return { kind: "figures", figures: { ...answer, latest_finding: answer.latest_finding ?? null } };
}
