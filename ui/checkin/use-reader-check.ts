// Asks the host whether a card reader answers: when the session starts, every few seconds
// while none does (so a reader plugged in shows at once), and now and then while one does
// (so a reader pulled out shows too).
import { useEffect, useState } from "react";
import { host } from "../host";
import { READER_UNKNOWN, readerStateFrom, type ReaderState } from "./reader-state";

export const READER_RETRY_MS = 2_000;
export const READER_RECHECK_MS = 10_000;

export function useReaderCheck(enabled: boolean): ReaderState {
  const [reader, setReader] = useState<ReaderState>(READER_UNKNOWN);

  useEffect(() => {
    if (!enabled) return;
    let open = true;
    let timer: number | undefined;
    const check = async () => {
      const next = await host.checkReader().then(
        (answer) => readerStateFrom(answer),
        (failure: unknown) => readerStateFrom(null, failure),
      );
      if (!open) return;
      setReader((current) =>
        current.kind === next.kind &&
        (next.kind !== "absent" || (current.kind === "absent" && current.problem === next.problem))
          ? current
          : next,
      );
      timer = window.setTimeout(
        () => void check(),
        next.kind === "present" ? READER_RECHECK_MS : READER_RETRY_MS,
      );
    };
    void check();
    return () => {
      open = false;
      window.clearTimeout(timer);
    };
  }, [enabled]);

  return reader;
}
