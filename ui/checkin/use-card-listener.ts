// The host's card listener for the life of the session screen: started once the screen
// has loaded, paused while a new member's card is written, stopped when the screen is left.
import { useCallback, useEffect, useEffectEvent, useRef, useState } from "react";
import { host, onCardRead, onCardUnreadable } from "../host";

// A card that was written but belongs to no member yet stays on the reader when the staff
// gives up on the new member; its read right after the listener comes back is dropped.
export const LEFT_CARD_MS = 3_000;

// The newest screen that claimed the listener. A screen that was left while its start
// was still under way must not stop the listener of the screen that opened after it.
let newestClaim = 0;

const quietly = (command: Promise<unknown>) =>
  command.then(
    () => undefined,
    () => undefined,
  );

export interface CardListenerOptions {
  enabled: boolean;
  onCard: (memberNumber: string) => void;
  /** A card lay on the reader but gave no member number. */
  onUnreadable: () => void;
  /** Runs every `tickMs` while the screen listens (the check-in reload). */
  onTick: () => void;
  tickMs: number;
}

export function useCardListener({
  enabled,
  onCard,
  onUnreadable,
  onTick,
  tickMs,
}: CardListenerOptions) {
  const [active, setActive] = useState(false);
  const paused = useRef(false);
  const leftCard = useRef<{ memberNumber: string; until: number } | null>(null);
  const open = useRef(false);
  const claim = useRef(0);
  const cardRead = useEffectEvent(onCard);
  const cardUnreadable = useEffectEvent(onUnreadable);
  const tick = useEffectEvent(onTick);

  useEffect(() => {
    if (!enabled) return;
    const mine = ++newestClaim;
    claim.current = mine;
    open.current = true;
    let left = false;
    let unsubscribe: Array<() => Promise<void>> = [];
    let ticker: number | undefined;

    void (async () => {
      await quietly(host.startCardListener());
      if (left) {
        if (newestClaim === mine) await quietly(host.stopCardListener());
        return;
      }
      setActive(true);
      const stops = await Promise.all([
        onCardRead(({ member_number }) => {
          if (paused.current) return;
          const lying = leftCard.current;
          if (lying?.memberNumber === member_number.trim() && Date.now() < lying.until) return;
          cardRead(member_number);
        }),
        onCardUnreadable(() => {
          if (!paused.current) cardUnreadable();
        }),
      ]);
      if (left) {
        await Promise.all(stops.map((stop) => stop()));
        return;
      }
      unsubscribe = stops;
      ticker = window.setInterval(() => tick(), tickMs);
    })();

    return () => {
      left = true;
      open.current = false;
      window.clearInterval(ticker);
      for (const stop of unsubscribe) void stop();
      if (newestClaim === mine) void quietly(host.stopCardListener());
      setActive(false);
    };
  }, [enabled, tickMs]);

  const pause = useCallback(async () => {
    if (paused.current) return;
    paused.current = true;
    await quietly(host.stopCardListener());
    setActive(false);
  }, []);

  /** Starts listening again; `leftCardNumber` names a written card that may still lie there. */
  const resume = useCallback(async (leftCardNumber?: string) => {
    if (!paused.current || !open.current) return;
    leftCard.current = leftCardNumber
      ? { memberNumber: leftCardNumber, until: Date.now() + LEFT_CARD_MS }
      : null;
    await quietly(host.startCardListener());
    if (!open.current) {
      if (newestClaim === claim.current) await quietly(host.stopCardListener());
      return;
    }
    paused.current = false;
    setActive(true);
  }, []);

  /** Stops at once, for "Abmelden"; leaving the screen afterwards cleans up the rest. */
  const stop = useCallback(async () => {
    setActive(false);
    await quietly(host.stopCardListener());
  }, []);

  return { active, pause, resume, stop };
}
