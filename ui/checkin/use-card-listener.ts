// The host's card listener for the life of the session screen: started once the screen
// has loaded, paused while a new member's card is written, stopped when the screen is left.
import { useCallback, useEffect, useEffectEvent, useRef, useState } from "react";
import { host, onCardRead } from "../host";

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
  /** Runs every `tickMs` while the screen listens (the check-in reload). */
  onTick: () => void;
  tickMs: number;
}

export function useCardListener({ enabled, onCard, onTick, tickMs }: CardListenerOptions) {
  const [active, setActive] = useState(false);
  const paused = useRef(false);
  const open = useRef(false);
  const claim = useRef(0);
  const cardRead = useEffectEvent(onCard);
  const tick = useEffectEvent(onTick);

  useEffect(() => {
    if (!enabled) return;
    const mine = ++newestClaim;
    claim.current = mine;
    open.current = true;
    let left = false;
    let unsubscribe: (() => Promise<void>) | null = null;
    let ticker: number | undefined;

    void (async () => {
      await quietly(host.startCardListener());
      if (left) {
        if (newestClaim === mine) await quietly(host.stopCardListener());
        return;
      }
      setActive(true);
      const stop = await onCardRead(({ member_number }) => {
        if (!paused.current) cardRead(member_number);
      });
      if (left) {
        await stop();
        return;
      }
      unsubscribe = stop;
      ticker = window.setInterval(() => tick(), tickMs);
    })();

    return () => {
      left = true;
      open.current = false;
      window.clearInterval(ticker);
      void unsubscribe?.();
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

  const resume = useCallback(async () => {
    if (!paused.current || !open.current) return;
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
