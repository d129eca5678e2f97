import { fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { Failure, Result } from "../backend/result";
import { FindingsList } from "./FindingsList";
import { PresenceAtTime } from "./PresenceAtTime";
import type { Finding, PresenceAt } from "./presence-api";
import { RecordFindingButton } from "./RecordFindingButton";

const FINDING: Finding = {
  id: "f1",
  source: "door",
  found_at: "2026-03-22T18:42:05Z",
  label: "TOP 5 Satzungsänderung",
  present: 3,
  required: 2,
  reached: true,
  weight_full: 2,
  weight_partial: 0.5,
  weight_none: 1,
  annotation: null,
};

const failure = (message: string): Failure => ({
  ok: false,
  message,
  field: null,
  unreachable: false,
  error: { message: "", code: "", details: "", name: "", status: 409 },
});

describe("recording a finding", () => {
  it("sends the label and hands the finding on", async () => {
    const record = vi.fn((): Promise<Result<Finding>> =>
      Promise.resolve({ ok: true, data: FINDING }),
    );
    const onRecorded = vi.fn();
    render(<RecordFindingButton look="office" record={record} onRecorded={onRecorded} />);
    await userEvent.click(
      screen.getByRole("button", { name: "⚖️ Beschlussfähigkeit feststellen" }),
    );
    await userEvent.type(screen.getByLabelText("Anlass (optional)"), "TOP 5");
    await userEvent.click(screen.getByRole("button", { name: "Jetzt feststellen" }));
    expect(record).toHaveBeenCalledWith("TOP 5");
    expect(onRecorded).toHaveBeenCalledWith(FINDING);
    expect(screen.queryByLabelText("Anlass (optional)")).toBeNull();
  });

  it("shows a refusal and keeps the label", async () => {
    const record = vi.fn((): Promise<Result<Finding>> =>
      Promise.resolve(failure("Die Veranstaltung läuft nicht mehr.")),
    );
    const onRecorded = vi.fn();
    render(<RecordFindingButton look="kiosk" record={record} onRecorded={onRecorded} />);
    await userEvent.click(
      screen.getByRole("button", { name: "⚖️ Beschlussfähigkeit feststellen" }),
    );
    await userEvent.type(screen.getByLabelText("Anlass (optional)"), "TOP 7");
    await userEvent.click(screen.getByRole("button", { name: "Jetzt feststellen" }));
    expect(screen.getByRole("alert")).toHaveTextContent("Die Veranstaltung läuft nicht mehr.");
    expect(screen.getByLabelText("Anlass (optional)")).toHaveValue("TOP 7");
    expect(onRecorded).not.toHaveBeenCalled();
  });
});

describe("findings list", () => {
  it("shows time, label, figures and verdict, and no editing without annotate", () => {
    render(
      <FindingsList
        findings={[
          FINDING,
          {
            ...FINDING,
            id: "f2",
            label: null,
            reached: false,
            present: 1,
            weight_partial: 0,
            weight_none: 0,
            weight_full: 1,
          },
        ]}
        look="kiosk"
        emptyText="leer"
      />,
    );
    const [first, second] = screen.getAllByTestId("finding");
    expect(first).toHaveTextContent("1. 19:42:05 Uhr");
    expect(first).toHaveTextContent("TOP 5 Satzungsänderung");
    expect(first).toHaveTextContent("Beschlussfähig");
    expect(within(first).getByTestId("finding-figures")).toHaveTextContent(
      "3 anwesend · 2 erforderlich · Vollstimmrecht 2 · Teilstimmrecht 0,5 · Kein Stimmrecht 1",
    );
    expect(second).toHaveTextContent("ohne Anlass");
    expect(second).toHaveTextContent("Nicht beschlussfähig");
    expect(screen.queryByRole("button")).toBeNull();
  });

  it("says so when there is none", () => {
    render(<FindingsList findings={[]} look="office" emptyText="Noch keine." />);
    expect(screen.getByText("Noch keine.")).toBeInTheDocument();
  });

  it("adds an annotation, and shows the refusal of a failed one", async () => {
    const annotate = vi
      .fn<(finding: Finding, text: string) => Promise<Result<Finding>>>()
      .mockResolvedValueOnce(failure("Die Feststellung wurde nicht gefunden."))
      .mockResolvedValueOnce({ ok: true, data: { ...FINDING, annotation: "Antrag vertagt" } });
    const onAnnotated = vi.fn();
    render(
      <FindingsList
        findings={[FINDING]}
        look="office"
        emptyText=""
        annotate={annotate}
        onAnnotated={onAnnotated}
      />,
    );
    await userEvent.click(screen.getByRole("button", { name: "📝 Anmerkung hinzufügen" }));
    await userEvent.type(screen.getByLabelText("Anmerkung"), "Antrag vertagt");
    await userEvent.click(screen.getByRole("button", { name: "Anmerkung speichern" }));
    expect(screen.getByRole("alert")).toHaveTextContent("Die Feststellung wurde nicht gefunden.");
    expect(screen.getByLabelText("Anmerkung")).toHaveValue("Antrag vertagt");
    await userEvent.click(screen.getByRole("button", { name: "Anmerkung speichern" }));
    expect(annotate).toHaveBeenLastCalledWith(FINDING, "Antrag vertagt");
    expect(onAnnotated).toHaveBeenCalledWith({ ...FINDING, annotation: "Antrag vertagt" });
  });
});

const PRESENCE: PresenceAt = {
  at: "2026-03-22T18:42:05Z",
  present: 1,
  required: 2,
  reached: false,
  weights: { full: 1.5, partial: 0, none: 0 },
  has_ledger: true,
  members: [
    {
      member_id: "m1",
      member_number: "1005",
      first_name: "Eva",
      last_name: "Engel",
      voting_right_type: "full",
      voting_weight: 1.5,
      since: "2026-03-22T18:30:00Z",
    },
  ],
};

describe("presence at a time", () => {
  const finished = { status: "finished", finished_at: "2026-03-22T20:00:00Z" };

  it("starts from the meeting's end and shows figures, weights and members", async () => {
    const load = vi.fn((): Promise<Result<PresenceAt>> =>
      Promise.resolve({ ok: true, data: PRESENCE }),
    );
    render(<PresenceAtTime event={finished} load={load} />);
    expect(screen.getByLabelText("Zeitpunkt")).toHaveValue("2026-03-22T21:00"); // the field drops zero seconds
    await userEvent.click(screen.getByRole("button", { name: "Anzeigen" }));
    expect(load).toHaveBeenCalledWith(new Date("2026-03-22T20:00:00Z"));
    const answer = screen.getByTestId("presence-answer");
    expect(answer).toHaveTextContent(
      "Um 19:42:05 Uhr: 1 anwesend · 2 erforderlich · Nicht beschlussfähig",
    );
    const weights = [...answer.querySelectorAll("dt, dd")].map((cell) => cell.textContent);
    expect(weights).toEqual([
      "Vollstimmrecht",
      "1,5",
      "Teilstimmrecht",
      "0",
      "Kein Stimmrecht",
      "0",
    ]);
    const [row] = screen.getAllByTestId("present-member");
    expect(row).toHaveTextContent("1005Engel, EvaVollstimmrecht1,519:30:00 Uhr");
  });

  it.each([
    ["finished", "Für diese Veranstaltung gibt es keinen Verlauf"],
    ["running", "Für diese Veranstaltung ist noch keine Ankunft und kein Abgang erfasst."],
  ])("a %s meeting without ledger says so instead of zeros", async (status, text) => {
    const data = { ...PRESENCE, present: 0, members: [], has_ledger: false };
    render(
      <PresenceAtTime
        event={{ status, finished_at: null }}
        load={() => Promise.resolve({ ok: true, data })}
      />,
    );
    await userEvent.click(screen.getByRole("button", { name: "Anzeigen" }));
    expect(screen.getByTestId("presence-no-ledger")).toHaveTextContent(text);
    expect(screen.queryByTestId("presence-answer")).toBeNull();
  });

  it("refuses an incomplete time and shows a failed load", async () => {
    const load = vi.fn((): Promise<Result<PresenceAt>> =>
      Promise.resolve(failure("Keine Berechtigung für diese Aktion.")),
    );
    render(<PresenceAtTime event={finished} load={load} />);
    const field = screen.getByLabelText("Zeitpunkt");
    fireEvent.change(field, { target: { value: "" } });
    await userEvent.click(screen.getByRole("button", { name: "Anzeigen" }));
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Bitte gib einen vollständigen Zeitpunkt ein.",
    );
    expect(load).not.toHaveBeenCalled();

    fireEvent.change(field, { target: { value: "2026-03-22T19:30:00" } });
    await userEvent.click(screen.getByRole("button", { name: "Anzeigen" }));
    expect(load).toHaveBeenCalledWith(new Date("2026-03-22T18:30:00Z"));
    expect(screen.getByRole("alert")).toHaveTextContent("Keine Berechtigung für diese Aktion.");
  });
});
