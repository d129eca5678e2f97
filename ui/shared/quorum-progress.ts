import {
  isMemberCountMissing,
  isQuorumReached,
  requiredCount,
  type Presence,
  type QuorumSettings,
} from "./quorum";

export interface QuorumFigures {
  /** Everybody present, voters or not. */
  present: number;
  /** Those present who count towards the quorum. */
  presentVoting: number;
  required: number;
  reached: boolean;
  /** No number of entitled members entered: the quorum cannot be judged. */
  memberCountMissing: boolean;
  /** 0 to 100; 0 when nobody is required, so the bar stays empty. */
  progress: number;
}

export function quorumFigures(event: QuorumSettings, presence: Presence): QuorumFigures {
  const required = requiredCount(event);
  const memberCountMissing = isMemberCountMissing(event);
  const progress =
    required > 0 && !memberCountMissing ? Math.min((presence.voting / required) * 100, 100) : 0;
  return {
    present: presence.present,
    presentVoting: presence.voting,
    required,
    reached: isQuorumReached(event, presence.voting),
    memberCountMissing,
    progress,
  };
}
