import { useEffect, useState } from "react";
import { demoInfo, onLocalBackend, type DemoAccess, type DemoInfo } from "../host";

/**
 * The demo start's facts for screens that show them; null for an ordinary start. While the
 * program's own backend still starts the facts are asked again on each of its steps.
 */
export function useDemoInfo(): DemoInfo | null {
  const [info, setInfo] = useState<DemoInfo | null>(null);
  useEffect(() => {
    let active = true;
    let stop: (() => Promise<void>) | null = null;
    const ask = () =>
      void demoInfo().then((next) => {
        if (active) setInfo(next);
      });
    ask();
    void onLocalBackend(ask).then((unlisten) => {
      if (active) stop = unlisten;
      else void unlisten();
    });
    return () => {
      active = false;
      void stop?.();
    };
  }, []);
  return info;
}

/** What the start page's demo panel hands the sign-in form through the route's state. */
export interface DemoSignIn {
  demoSignIn: { email: string; password: string };
}
/** What it hands the door's entry form. */
export interface DemoDoor {
  demoDoor: { checkinId: string; pin: string };
}

export const signInState = (access: DemoAccess): DemoSignIn => ({
  demoSignIn: { email: access.email, password: access.password },
});
export const doorState = (access: DemoAccess): DemoDoor => ({
  demoDoor: { checkinId: access.checkinId, pin: access.checkinPin },
});

const texts = (value: unknown, keys: string[]): Record<string, string> | null => {
  if (!value || typeof value !== "object") return null;
  const v = value as Record<string, unknown>;
  return keys.every((key) => typeof v[key] === "string") ? (v as Record<string, string>) : null;
};

/** The sign-in the route carries, if the demo panel sent it; anything else is ignored. */
export function demoSignInFrom(state: unknown): DemoSignIn["demoSignIn"] | null {
  const inner = texts(state, []) && (state as Record<string, unknown>).demoSignIn;
  const v = texts(inner, ["email", "password"]);
  return v ? { email: v.email, password: v.password } : null;
}

export function demoDoorFrom(state: unknown): DemoDoor["demoDoor"] | null {
  const inner = texts(state, []) && (state as Record<string, unknown>).demoDoor;
  const v = texts(inner, ["checkinId", "pin"]);
  return v ? { checkinId: v.checkinId, pin: v.pin } : null;
}
