import { useCallback, useEffect, useRef, useState } from "react";
import type { BackendClient } from "../backend/client";
import type { DoorMovement } from "../host";
import { doorClock, syncDoorMovements } from "./checkin-api";
import { dropFromJournal, readJournal, writeToJournal } from "./door-journal";
import {
  clockOffset,
  doorName,
  doorTime,
  syncBatches,
  syncOutcome,
  type RefusedMovement,
} from "./offline-rules";

const randomId = () => crypto.randomUUID();

/** The door's name in the minutes, one per computer. */
function thisDoor(): string {
  try {
    return doorName(localStorage, randomId);
  } catch {
    return "Einlass";
  }
}

export interface OfflineDoor {
  /** The door works from its last lists and writes every movement to its journal. */
  offline: boolean;
  /** Movements in the journal the server has not taken yet (refused ones not counted). */
  waiting: DoorMovement[];
  /** Movements an earlier session of this door left behind, until they are sent. */
  leftBehind: number;
  /** While the journal is sent: how many are still to go. */
  sendingLeft: number | null;
  refused: RefusedMovement[];
  /** Journal lines a power cut broke off, skipped. */
  damaged: number;
  goOffline: () => void;
  /** Writes the movement to the journal: "" once it is on the disk, else why not. */
  record: (
    movement: Pick<DoorMovement, "memberNumber" | "direction" | "source">,
  ) => Promise<string>;
  /** Sends the waiting movements in order; false when the server still cannot be reached. */
  send: () => Promise<boolean>;
}

/**
 * The door's offline mode: its clock against the server's, its journal, and sending the
 * journal once the server answers again. `onSent` runs after a sending that reached the
 * server, so the door reloads its lists.
 */
export function useOfflineDoor(
  client: BackendClient,
  eventId: string,
  onSent: () => void,
): OfflineDoor {
  const [offline, setOffline] = useState(false);
  const [waiting, setWaiting] = useState<DoorMovement[]>([]);
  const [leftBehind, setLeftBehind] = useState(0);
  const [sendingLeft, setSendingLeft] = useState<number | null>(null);
  const [refused, setRefused] = useState<RefusedMovement[]>([]);
  const [damaged, setDamaged] = useState(0);
  const offset = useRef(0);
  const door = useRef(thisDoor());
  const waitingNow = useRef<DoorMovement[]>([]);
  const sending = useRef(false);
  const sentCallback = useRef(onSent);
  useEffect(() => {
    sentCallback.current = onSent;
  }, [onSent]);

  const setWaitingBoth = useCallback((next: DoorMovement[]) => {
    waitingNow.current = next;
    setWaiting(next);
  }, []);

  useEffect(() => {
    let left = false;
    void (async () => {
      const sent = Date.now();
      const clock = await doorClock(client);
      if (!left && clock.ok && clock.data)
        offset.current = clockOffset(sent, Date.now(), clock.data);
      const journal = await readJournal(eventId);
      if (left) return;
      setWaitingBoth(journal.movements);
      setLeftBehind(journal.movements.length);
      setDamaged(journal.damaged);
    })();
    return () => {
      left = true;
    };
  }, [client, eventId, setWaitingBoth]);

  const goOffline = useCallback(() => setOffline(true), []);

  const record = useCallback(
    async (movement: Pick<DoorMovement, "memberNumber" | "direction" | "source">) => {
      const full: DoorMovement = {
        ...movement,
        id: randomId(),
        at: doorTime(Date.now(), offset.current),
        door: door.current,
      };
      const problem = await writeToJournal(eventId, full);
      if (problem === "") setWaitingBoth([...waitingNow.current, full]);
      return problem;
    },
    [eventId, setWaitingBoth],
  );

  const send = useCallback(async (): Promise<boolean> => {
    if (sending.current) return true;
    sending.current = true;
    const attempted = new Set<string>();
    const newlyRefused: RefusedMovement[] = [];
    try {
      // Cards laid while the journal goes out land in it too; they go out in another round.
      for (;;) {
        const pending = waitingNow.current.filter((m) => !attempted.has(m.id));
        if (pending.length === 0) break;
        let left = pending.length;
        setSendingLeft(left);
        for (const batch of syncBatches(pending)) {
          const answer = await syncDoorMovements(client, eventId, batch);
          if (!answer.ok) {
            if (answer.unreachable) setOffline(true);
            if (newlyRefused.length > 0) setRefused((list) => [...list, ...newlyRefused]);
            return false;
          }
          for (const m of batch) attempted.add(m.id);
          const outcome = syncOutcome(batch, answer.data);
          if (outcome.done.length > 0) await dropFromJournal(eventId, outcome.done);
          newlyRefused.push(...outcome.refused);
          const gone = new Set([...outcome.done, ...outcome.refused.map((r) => r.movement.id)]);
          setWaitingBoth(waitingNow.current.filter((m) => !gone.has(m.id)));
          left -= batch.length;
          setSendingLeft(left);
        }
      }
      setOffline(false);
      setLeftBehind(0);
      setDamaged(0);
      if (newlyRefused.length > 0) setRefused((list) => [...list, ...newlyRefused]);
      sentCallback.current();
      return true;
    } finally {
      sending.current = false;
      setSendingLeft(null);
    }
  }, [client, eventId, setWaitingBoth]);

  return { offline, waiting, leftBehind, sendingLeft, refused, damaged, goOffline, record, send };
}
