// A member whose card is lost or broken gets a new card with the same number; the card
// listener keeps running meanwhile.
import { useRef, useState } from "react";
import type { BackendClient } from "../backend/client";
import { host } from "../host";
import { updateCardUid } from "./checkin-api";
import { REPLACEMENT_IDLE, type ReplacementState } from "./ReplacementCard";
import type { MemberEntry } from "./types";
import { errorText } from "./use-provisional-member";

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
    try {
      const result = await host.writeCard(member.memberNumber);
      if (!result.success) {
        show({ state: "error", message: result.message });
        return;
      }
      // The card carries the number now, whether or not the dialog is still open.
      await updateCardUid(client, member.id, result.uid);
      show({ state: "success", message: "Neue Karte erfolgreich beschrieben!" });
      later(() => show(REPLACEMENT_IDLE), REPLACEMENT_SUCCESS_MS);
    } catch (error) {
      show({ state: "error", message: errorText(error) });
    }
  }

  return { replacement, replace, reset };
}
