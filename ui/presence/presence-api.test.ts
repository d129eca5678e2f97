import { describe, expect, it } from "vitest";
import { createFakeBackend, type QueryAnswer } from "../test/fake-backend";
import { annotateFinding, recordFinding } from "./presence-api";

const refused = (code: string): QueryAnswer => ({ error: { error: code } as never });

describe("presence refusals", () => {
  it.each<[string, QueryAnswer, string]>([
    [
      "a finished meeting, answered with an error status",
      refused("not_running"),
      "Die Veranstaltung läuft nicht mehr. Die Beschlussfähigkeit kann nur während der Veranstaltung festgestellt werden.",
    ],
    [
      "an unknown meeting, answered as data",
      { data: { error: "event_not_found" } },
      "Die Veranstaltung wurde nicht gefunden.",
    ],
    [
      "a label too long",
      refused("label_too_long"),
      "Der Anlass darf höchstens 200 Zeichen lang sein.",
    ],
    ["something unknown", refused("whatever"), "Die Feststellung konnte nicht gespeichert werden."],
    [
      "no answer at all",
      { error: { message: "TypeError: Failed to fetch" } },
      "Keine Verbindung zur Datenbank. Bitte Internetverbindung prüfen.",
    ],
  ])("recording a finding: %s", async (_case, answer, message) => {
    const { client } = createFakeBackend(() => answer);
    const result = await recordFinding(client, "e1", "TOP 1");
    expect(result.ok).toBe(false);
    if (!result.ok) expect(result.message).toBe(message);
  });

  it("an annotation too long reads in German", async () => {
    const { client } = createFakeBackend(() => refused("annotation_too_long"));
    const result = await annotateFinding(client, "f1", "x");
    expect(result.ok ? null : result.message).toBe(
      "Die Anmerkung darf höchstens 1000 Zeichen lang sein.",
    );
  });

  it("hands the recorded finding over", async () => {
    const finding = { id: "f1", present: 2, required: 2, reached: true };
    const { client } = createFakeBackend(() => ({ data: finding }));
    expect(await recordFinding(client, "e1", "  ")).toEqual({ ok: true, data: finding });
  });
});
