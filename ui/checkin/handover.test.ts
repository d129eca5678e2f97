import { beforeEach, describe, expect, it } from "vitest";
import { ACCESS_KEY, forgetHandover, HANDOVER_KEY, readHandover, writeHandover } from "./handover";

const event = {
  id: "ev-1",
  name: "Jahreshauptversammlung",
  member_count: 40,
  quorum_percentage: 50,
  quorum_plus_one: true,
};
const access = { eventId: "ev-1", doorKey: "5f0c9e" };

describe("hand-over between entry and session", () => {
  beforeEach(() => sessionStorage.clear());

  it("keeps the event without codes and the access under its own key", () => {
    writeHandover({ ...event, checkin_id: "A1B2C3", checkin_pin: "9Z8Y" } as never, access);
    expect(JSON.parse(sessionStorage.getItem(HANDOVER_KEY)!)).toEqual(event);
    expect(JSON.parse(sessionStorage.getItem(ACCESS_KEY)!)).toEqual(access);
    for (const code of ["A1B2C3", "9Z8Y"]) {
      expect(sessionStorage.getItem(HANDOVER_KEY)).not.toContain(code);
      expect(sessionStorage.getItem(ACCESS_KEY)).not.toContain(code);
    }
    expect(sessionStorage.getItem(HANDOVER_KEY)).not.toContain("5f0c9e");
    expect(readHandover("ev-1")).toEqual({ event, access });
  });

  it.each([
    ["nothing stored", () => {}, "ev-1"],
    ["another event's route", () => writeHandover(event, access), "ev-2"],
    ["broken JSON", () => sessionStorage.setItem(HANDOVER_KEY, "{"), "ev-1"],
    [
      "access missing",
      () => {
        writeHandover(event, access);
        sessionStorage.removeItem(ACCESS_KEY);
      },
      "ev-1",
    ],
    ["access of another event", () => writeHandover(event, { ...access, eventId: "ev-2" }), "ev-1"],
    [
      "access without a door key, as an older kiosk kept it",
      () => {
        writeHandover(event, access);
        sessionStorage.setItem(
          ACCESS_KEY,
          JSON.stringify({ eventId: "ev-1", checkinId: "A1B2C3", pin: "9Z8Y" }),
        );
      },
      "ev-1",
    ],
  ])("sends to the entry when %s", (_, setUp, route) => {
    setUp();
    expect(readHandover(route)).toBeNull();
  });

  it("forgets both on sign-off", () => {
    writeHandover(event, access);
    forgetHandover();
    expect(sessionStorage.length).toBe(0);
  });
});
