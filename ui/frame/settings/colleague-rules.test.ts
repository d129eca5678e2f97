import { describe, expect, it } from "vitest";
import { lastChangedLine } from "../../backend/organization-changes";
import {
  invitationCodeProblem,
  invitationProblem,
  invitationRefusal,
  invitationState,
  roleName,
} from "./colleague-rules";

describe("colleague rules", () => {
  it.each([
    ["board", "Vorstand"],
    ["office", "Büro"],
    [null, ""],
  ] as const)("the role %s reads %s", (role, name) => {
    expect(roleName(role)).toBe(name);
  });

  it.each([
    ["", "Bitte gib den Einladungscode ein."],
    ["  - ", "Bitte gib den Einladungscode ein."],
    ["ABCD-EFGH-JKL", "Der Einladungscode hat 12 Zeichen, z. B. ABCD-EFGH-JKLM."],
    ["ABCD-EFGH-JKLÖ", "Der Einladungscode hat 12 Zeichen, z. B. ABCD-EFGH-JKLM."],
    ["abcd efgh jklm", null],
    ["ABCD-EFGH-JKLM", null],
  ])("the typed code %j: %s", (code, problem) => {
    expect(invitationCodeProblem(code)).toBe(problem);
  });

  it.each([
    ["", "Bitte gib die E-Mail-Adresse ein."],
    ["kassenwart", "Bitte gib eine gültige E-Mail-Adresse ein."],
    [" kasse@verein.example ", null],
  ])("the invited address %j: %s", (email, problem) => {
    expect(invitationProblem(email)).toBe(problem);
  });

  it.each([
    ["invalid", /gibt es nicht/],
    ["used", /bereits verwendet/],
    ["expired", /abgelaufen/],
    ["wrong_email", /andere E-Mail-Adresse/],
    ["has_organization", /bereits zu einer Organisation/],
    ["too_many_attempts", /warte eine Minute/],
  ] as const)("a refused code (%s) is told in German", (refusal, text) => {
    expect(invitationRefusal(refusal)).toMatch(text);
  });

  it.each([
    [{ accepted_at: null, expires_at: "2026-03-08T10:00:00Z" }, "open"],
    [{ accepted_at: null, expires_at: "2026-03-01T10:00:00Z" }, "expired"],
    [{ accepted_at: null, expires_at: "2026-03-05T12:00:00Z" }, "expired"],
    [{ accepted_at: "2026-03-02T10:00:00Z", expires_at: "2026-03-01T10:00:00Z" }, "accepted"],
  ])("an invitation %j is %s", (invitation, state) => {
    expect(invitationState(invitation, new Date("2026-03-05T12:00:00Z"))).toBe(state);
  });

  it.each([
    [
      { updated_at: "2026-03-14T18:05:00Z", updated_by_name: "Bea Büro" },
      "Zuletzt geändert von Bea Büro am 14.03.2026, 19:05",
    ],
    [
      { updated_at: "2026-07-01T08:00:00Z", updated_by_name: null },
      "Zuletzt geändert am 01.07.2026, 10:00",
    ],
    [{ updated_at: null, updated_by_name: "Bea Büro" }, null],
    [{}, null],
  ])("the last change of %j reads %j", (row, line) => {
    expect(lastChangedLine(row)).toBe(line);
  });
});
