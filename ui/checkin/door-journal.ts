// The door's journal on the computer's disk, through the host: a movement is written there
// before the door shows it, and leaves it only once the server took it.
import { invokeHost, type DoorMovement, type JournalContent } from "../host";
import { movementOf } from "./offline-rules";

const reasonOf = (thrown: unknown, fallback: string): string =>
  thrown instanceof Error ? thrown.message : typeof thrown === "string" ? thrown : fallback;

export const JOURNAL_UNAVAILABLE =
  "Das Journal des Einlasses ist nicht erreichbar; die Buchung wurde NICHT gespeichert.";

/** "" once the movement is on the disk, else why not. */
export async function writeToJournal(eventId: string, movement: DoorMovement): Promise<string> {
  try {
    const answer = await invokeHost("door_journal_append", { eventId, movement });
    return answer?.saved === true ? "" : (answer?.message ?? JOURNAL_UNAVAILABLE);
  } catch (thrown) {
    return reasonOf(thrown, JOURNAL_UNAVAILABLE);
  }
}

/** The waiting movements and how many broken lines were skipped; nothing without a host. */
export async function readJournal(
  eventId: string,
): Promise<{ movements: DoorMovement[]; damaged: number }> {
  try {
    const answer: JournalContent = await invokeHost("door_journal_read", { eventId });
    const lines = Array.isArray(answer?.movements) ? answer.movements : [];
    return { movements: lines.map(movementOf), damaged: Number(answer?.damaged ?? 0) };
  } catch {
    return { movements: [], damaged: 0 };
  }
}

/** "" once the journal no longer holds these movements, else why not. */
export async function dropFromJournal(eventId: string, ids: string[]): Promise<string> {
  try {
    const answer = await invokeHost("door_journal_remove", { eventId, ids });
    return answer?.removed === true ? "" : (answer?.message ?? JOURNAL_UNAVAILABLE);
  } catch (thrown) {
    return reasonOf(thrown, JOURNAL_UNAVAILABLE);
  }
}
