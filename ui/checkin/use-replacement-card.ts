// A member whose card is lost or broken gets a new card with the same number; the card
// listener keeps running meanwhile.
import { useRef, useState } from "react";
import type { BackendClient } from "../backend/client";
import { host } from "../host";
import { writeMemberCard } from "../members/card-writing";
import { storeCardUid } from "../members/members-api";
import { REPLACEMENT_IDLE, type ReplacementState } from "./ReplacementCard";
import type { MemberEntry } from "./types";

export const REPLACEMENT_SUCCESS_MS = 3_000;

export function useReplacementCard(
  client: BackendClient,
  later: (run: () => void, ms: number) => void,
) {
  const [replacement, setReplacement] = useState<ReplacementState>(REPLACEMENT_IDLE);
  // A write that ends after its dialog was closed or reopened must not show up there.
  const run = useRef(0);

  function reset() {
    run.current++;
    setReplacement(REPLACEMENT_IDLE);
  }

  async function replace(member: MemberEntry) {
    if (member.memberNumber === null || member.memberNumber === "") return;
    const mine = ++run.current;
    const show = (next: ReplacementState) => {
      if (run.current === mine) setReplacement(next);
    };
    show({ state: "waiting", message: "Bitte neue NFC Karte auf den Leser legen..." });
    // The card carries the number once written, whether or not the dialog is still open.
    let storeProblem = "";
    const outcome = await writeMemberCard(member.memberNumber, host.writeCard, async (uid) => {
      const stored = await storeCardUid(client, member.id, uid);
      if (!stored.ok) storeProblem = stored.message;
    });
    if (outcome.phase === "error") {
      show({ state: "error", message: outcome.status });
      return;
    }
    // The card works by its number either way; a UID that was not stored is only said.
    show({
      state: "success",
      message: storeProblem
        ? `Neue Karte beschrieben. ${storeProblem}`
        : "Neue Karte erfolgreich beschrieben!",
    });
    later(() => show(REPLACEMENT_IDLE), REPLACEMENT_SUCCESS_MS);
  }

  return { replacement, replace, reset };
}
