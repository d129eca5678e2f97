import { useCallback, useEffect, useRef, useState } from "react";
import { SUCCESS_MESSAGE_MS } from "./login-rules";

/** A success text that disappears on its own after a while. */
export function useTransientText(): [string | null, (text: string | null) => void] {
  const [text, setText] = useState<string | null>(null);
  const timer = useRef<number | undefined>(undefined);

  const show = useCallback((next: string | null) => {
    window.clearTimeout(timer.current);
    setText(next);
    if (next) timer.current = window.setTimeout(() => setText(null), SUCCESS_MESSAGE_MS);
  }, []);

  useEffect(() => () => window.clearTimeout(timer.current), []);
  return [text, show];
}
