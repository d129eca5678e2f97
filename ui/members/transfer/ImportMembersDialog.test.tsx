import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import writeExcelFile from "write-excel-file/node";
import { describe, expect, it, vi } from "vitest";
import { BackendProvider } from "../../backend/backend-context";
import { createFakeBackend } from "../../test/fake-backend";
import { ImportMembersDialog } from "./ImportMembersDialog";
import { WORKBOOK_UNREADABLE } from "./read-workbook";

const ADDED_TWO = { added: 2, skipped: 0, errors: [] };

/** The dialog on a register with two categories; the server gives the import answers in turn. */
function openDialog(importAnswers: unknown[] = [ADDED_TWO]) {
  const answers = [...importAnswers];
  const fake = createFakeBackend((query) =>
    query.table === "rpc"
      ? { data: answers.shift() }
      : {
          data: [
            { id: "c1", name: "Vorstand", color: null },
            { id: "c2", name: "Beirat", color: null },
          ],
        },
  );
  const rpc = vi.spyOn(fake.client, "rpc");
  const onImported = vi.fn();
  render(
    <BackendProvider client={fake.client}>
      <ImportMembersDialog organizationId="org-1" onImported={onImported} onClose={() => {}} />
    </BackendProvider>,
  );
  /** The rows each import request sent. */
  const sentRows = () => rpc.mock.calls.map(([, args]) => (args as { p_rows: unknown[] }).p_rows);
  return { onImported, sentRows };
}

const previewRows = () =>
  screen
    .getAllByRole("row")
    .slice(1)
    .map((row) => row.textContent);

function choose(bytes: Uint8Array, name: string) {
  const file = new File([bytes.slice().buffer], name);
  // jsdom's File cannot hand out its bytes; the browser's can
  Object.defineProperty(file, "arrayBuffer", {
    value: () => Promise.resolve(bytes.slice().buffer),
  });
  return userEvent.upload(screen.getByLabelText("Mitgliederliste wählen"), file);
}

describe("ImportMembersDialog", () => {
  it("imports a workbook the same way as a CSV file, without text settings", async () => {
    const { onImported } = openDialog();
    const bytes = await writeExcelFile([
      ["Mitgliedsnummer", "Vorname", "Nachname", "Kategorie", "Aktiv"],
      [1001, "Jürgen", "Weiß", "Vorstand", true],
      [1002, "Bärbel", "Groß", null, false],
    ]).toBuffer();
    await choose(new Uint8Array(bytes), "mitglieder.xlsx");

    await screen.findByText("Vorschau: 2 von 2 Zeilen aus mitglieder.xlsx");
    expect(screen.queryByLabelText("Zeichensatz")).toBeNull();
    expect(screen.queryByLabelText("Trennzeichen")).toBeNull();
    expect(previewRows()).toEqual(["2JürgenWeiß1001Vorstandaktiv", "3BärbelGroß1002inaktiv"]);
    await userEvent.click(screen.getByRole("button", { name: "2 Mitglieder importieren" }));
    await screen.findByText("2 Mitglieder hinzugefügt, 0 übersprungen.");
    expect(onImported).toHaveBeenCalledOnce();
  });

  it("names a file that is no readable workbook and offers nothing to import", async () => {
    openDialog();
    await choose(Uint8Array.from([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1]), "mitglieder.xlsx");
    expect(await screen.findByRole("alert")).toHaveTextContent(WORKBOOK_UNREADABLE);
    expect(screen.queryByText(/Vorschau/)).toBeNull();
    expect(screen.getByRole("button", { name: "0 Mitglieder importieren" })).toBeDisabled();
  });

  it("keeps the text settings for a CSV file", async () => {
    openDialog();
    await choose(new TextEncoder().encode("Vorname;Nachname\nEva;Engel\n"), "liste.csv");
    await screen.findByText("Vorschau: 1 von 1 Zeilen aus liste.csv");
    expect(screen.getByLabelText("Zeichensatz")).toHaveValue("utf-8");
    expect(screen.getByLabelText("Trennzeichen")).toHaveValue(";");
  });

  it("lists old .xls workbooks in the file chooser, so their hint can be read", () => {
    openDialog();
    const accepted = screen.getByLabelText("Mitgliederliste wählen").getAttribute("accept");
    expect(accepted?.split(",")).toEqual(expect.arrayContaining([".xls", ".xlsx", ".csv"]));
  });

  it("reads Excel's Unicode text and offers its encoding", async () => {
    openDialog();
    const text = "\uFEFFVorname\tNachname\r\nJürgen\tWeiß\r\n";
    const bytes = Uint8Array.from(
      [...text].flatMap((c) => [c.charCodeAt(0) & 0xff, c.charCodeAt(0) >> 8]),
    );
    await choose(bytes, "mitglieder.txt");
    await screen.findByText("Vorschau: 1 von 1 Zeilen aus mitglieder.txt");
    expect(screen.getByLabelText("Zeichensatz")).toHaveValue("utf-16le");
    expect(screen.getByLabelText("Trennzeichen")).toHaveValue("\t");
    expect(previewRows()).toEqual(["2JürgenWeißneuaktiv"]);
  });

  it("after a refusal for taken numbers, imports the file with new numbers and a default category", async () => {
    const { onImported, sentRows } = openDialog([
      {
        added: 0,
        skipped: 0,
        errors: [
          {
            line: 2,
            column: "member_number",
            message: "Die Mitgliedsnummer 1001 hat schon Erika Muster.",
          },
        ],
      },
      ADDED_TWO,
    ]);
    await choose(
      new TextEncoder().encode(
        "Nr;Vorname;Nachname;Kategorie\n1001;Jürgen;Weiß;\n1002;Eva;Engel;Vorstand\n",
      ),
      "liste.csv",
    );
    await screen.findByText("Vorschau: 2 von 2 Zeilen aus liste.csv");
    await userEvent.click(screen.getByRole("button", { name: "2 Mitglieder importieren" }));
    const refusal = await screen.findByText(/Nichts wurde importiert/);
    expect(refusal.parentElement).toHaveTextContent(
      "Zeile 2 · Mitgliedsnummer: Die Mitgliedsnummer 1001 hat schon Erika Muster.",
    );
    expect(refusal.parentElement).toHaveTextContent(
      "wähle „Nummern aus der Datei ignorieren und neu vergeben“",
    );

    await userEvent.click(
      screen.getByLabelText("Nummern aus der Datei ignorieren und neu vergeben"),
    );
    // the server's answer was about the numbers, which are now left out
    expect(screen.queryByText(/Nichts wurde importiert/)).toBeNull();
    expect(screen.getByLabelText("Kategorie für alle ohne Kategorie")).toHaveValue("");
    await userEvent.selectOptions(
      screen.getByLabelText("Kategorie für alle ohne Kategorie"),
      "Beirat",
    );
    expect(previewRows()).toEqual(["2JürgenWeißneuBeirataktiv", "3EvaEngelneuVorstandaktiv"]);

    await userEvent.click(screen.getByRole("button", { name: "2 Mitglieder importieren" }));
    await screen.findByText("2 Mitglieder hinzugefügt, 0 übersprungen.");
    expect(sentRows()).toEqual([
      [
        [2, "Jürgen", "Weiß", null, "1001", null, true],
        [3, "Eva", "Engel", null, "1002", "Vorstand", true],
      ],
      [
        [2, "Jürgen", "Weiß", null, null, "Beirat", true],
        [3, "Eva", "Engel", null, null, "Vorstand", true],
      ],
    ]);
    expect(onImported).toHaveBeenCalledOnce();
  });

  it("offers new numbers only when a column holds numbers", async () => {
    openDialog();
    await choose(new TextEncoder().encode("Vorname;Nachname\nEva;Engel\n"), "liste.csv");
    await screen.findByText("Vorschau: 1 von 1 Zeilen aus liste.csv");
    expect(screen.queryByLabelText("Nummern aus der Datei ignorieren und neu vergeben")).toBeNull();
    await userEvent.selectOptions(screen.getByLabelText("Mitgliedsnummer"), "Vorname");
    expect(
      screen.getByLabelText("Nummern aus der Datei ignorieren und neu vergeben"),
    ).not.toBeChecked();
  });
});
