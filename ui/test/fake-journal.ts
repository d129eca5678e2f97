// The host's door journal in memory, for tests that stand in for the host: it takes, reads
// and drops movements per meeting as door_journal_* do, and can be told to fail a write or
// to report lines a power cut broke off.
import type { DoorMovement, JournalLine } from "../host";

export class FakeJournal {
  readonly lines = new Map<string, JournalLine[]>();
  damaged = 0;
  failWrites: string | null = null;

  /** Answers the journal commands; null for every other command. */
  answer = (name: string, args?: object): unknown => {
    const { eventId, movement, ids } = (args ?? {}) as {
      eventId: string;
      movement?: DoorMovement;
      ids?: string[];
    };
    const list = this.lines.get(eventId) ?? [];
    switch (name) {
      case "door_journal_append": {
        if (this.failWrites) return { saved: false, message: this.failWrites };
        if (!movement) throw new Error("Befehl door_journal_append: Argument movement fehlt");
        const { memberNumber, ...rest } = movement;
        this.lines.set(eventId, [
          ...list,
          { ...rest, member_number: memberNumber, event: eventId },
        ]);
        return { saved: true, waiting: list.length + 1 };
      }
      case "door_journal_read":
        return { movements: list, damaged: this.damaged };
      case "door_journal_remove": {
        const gone = new Set(ids ?? []);
        const kept = list.filter((line) => !gone.has(line.id));
        this.lines.set(eventId, kept);
        this.damaged = 0;
        return { removed: true, waiting: kept.length };
      }
      default:
        return null;
    }
  };

  /** Puts movements of an earlier session into the journal. */
  seed(eventId: string, movements: DoorMovement[]): void {
    this.lines.set(
      eventId,
      movements.map(({ memberNumber, ...rest }) => ({
        ...rest,
        member_number: memberNumber,
        event: eventId,
      })),
    );
  }

  waiting(eventId: string): JournalLine[] {
    return this.lines.get(eventId) ?? [];
  }
}
