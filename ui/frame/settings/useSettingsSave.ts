import { useState } from "react";
import { useTransientText } from "../useTransientText";
import type { Saved } from "./settings-api";

export interface SettingsSave {
  /** A problem found before sending: shown as it is, and nothing is sent. */
  problem?: string | null;
  send: () => Promise<Saved>;
  /** Shown for a while once the backend took the change. */
  success: string;
  /** Runs after a successful save, before the form takes the next one. */
  then?: () => void | Promise<void>;
}

/**
 * One settings form's saving: busy while a save runs, its problem or the backend's refusal
 * ("Fehler: …") as the error, and its success text for a while.
 */
export function useSettingsSave() {
  const [busy, setBusy] = useState(false);
  const [success, showSuccess] = useTransientText();
  const [error, setError] = useState<string | null>(null);

  const save = async ({ problem, send, success: successText, then }: SettingsSave) => {
    setError(null);
    showSuccess(null);
    if (problem) {
      setError(problem);
      return;
    }
    setBusy(true);
    const saved = await send();
    if (saved.ok) {
      showSuccess(successText);
      await then?.();
    } else {
      setError(`Fehler: ${saved.message}`);
    }
    setBusy(false);
  };

  return { busy, success, error, save };
}
