import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import writeExcelFile from "write-excel-file/node";
import { describe, expect, it, vi } from "vitest";
import { BackendProvider } from "../../backend/backend-context";
import { createFakeBackend } from "../../test/fake-backend";
import { ImportMembersDialog } from "./ImportMembersDialog";
import { WORKBOOK_UNREADABLE } from "./read-workbook";

function openDialog() {
  const fake = createFakeBackend((query) =>
    query.table === "rpc"
      ? { data: { added: 2, skipped: 0, errors: [] } }
      : { data: [{ id: "c1", name: "Vorstand", color: null }] },
  );
  const onImported = vi.fn();
  render(
    <BackendProvider client={fake.client}>
      <ImportMembersDialog organizationId="org-1" onImported={onImported} onClose={() => {}} />
    </BackendProvider>,
  );
  return { onImported };
}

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
    const rows = screen.getAllByRole("row").slice(1);
    expect(rows.map((row) => row.textContent)).toEqual([
      "2JürgenWeiß1001Vorstandaktiv",
      "3BärbelGroß1002inaktiv",
    ]);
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
});
