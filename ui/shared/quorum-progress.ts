import { isQuorumReached, requiredCount, type QuorumSettings } from "./quorum";

export interface QuorumFigures {
  present: number;
  required: number;
  reached: boolean;
  /** 0 to 100; 0 when nobody is required, so the bar stays empty. */
  progress: number;
}

export function quorumFigures(event: QuorumSettings, present: number): QuorumFigures {
  const required = requiredCount(event);
  const progress = required > 0 ? Math.min((present / required) * 100, 100) : 0;
  return { present, required, reached: isQuorumReached(present, required), progress };
}
