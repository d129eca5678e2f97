import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter } from "react-router-dom";
import { describe, expect, it } from "vitest";
import { BackendProvider } from "../../backend/backend-context";
import type { BackendClient } from "../../backend/client";
import type { ColleagueRole } from "../../backend/database";
import type { Organization } from "../../backend/organization";
import { OrganizationProvider, useOrganization } from "../../backend/organization-state";
import { SessionProvider } from "../../backend/session-state";
import { fakeSession } from "../../test/fake-backend";
import { SettingsPage } from "./SettingsPage";

const stored: Organization = {
  id: "org-1",
  name: "SPD – Leipzig",
  slug: "spd-leipzig",
  theme_color: "#16A34A",
  industry: "Politik",
  industry_party: "SPD",
  industry_party_other: null,
  is_landesverband: false,
  contact_bundesland: null,
  contact_salutation: "Herr",
  contact_last_name: "Beispiel",
  contact_email: "kontakt@spd.example",
  contact_plz: "04109",
  contact_city: "Leipzig",
};

interface Write {
  table: string;
  values: unknown;
  filters: Record<string, unknown>;
}

/**
 * The backend at the unit boundary: answers the organization read and the read of the door's
 * lead time (the first ones failing with `leadFailures`), records writes and user updates.
 */
function fakeBackend(
  organization: Organization,
  failWrites: string | null = null,
  leadFailures: readonly string[] = [],
  role: ColleagueRole = "board",
) {
  const writes: Write[] = [];
  const leadReads: Array<{ columns: unknown; filters: Record<string, unknown> }> = [];
  const userUpdates: unknown[] = [];
  let reads = 0;
  const from = (table: string) => {
    const write: Write = { table, values: undefined, filters: {} };
    let columns: unknown;
    const builder = {
      select(selected: unknown) {
        columns ??= selected;
        return builder;
      },
      limit: () => builder,
      single: () => builder,
      update(values: unknown) {
        write.values = values;
        return builder;
      },
      delete() {
        write.values = "delete";
        return builder;
      },
      eq(column: string, value: unknown) {
        write.filters[column] = value;
        return builder;
      },
      then(resolve: (answer: unknown) => unknown) {
        if (write.values === undefined && table === "organizations") {
          const failure = leadFailures[leadReads.length];
          leadReads.push({ columns, filters: write.filters });
          return Promise.resolve(
            failure === undefined
              ? { data: { checkin_lead_minutes: 45 }, error: null }
              : { data: null, error: { message: failure } },
          ).then(resolve);
        }
        if (write.values === undefined) {
          reads++;
          return Promise.resolve({
            data: { role, organizations: { ...organization } },
            error: null,
          }).then(resolve);
        }
        writes.push(write);
        return Promise.resolve({
          data: write.values === "delete" && !failWrites ? [{ id: "org-1" }] : null,
          error: failWrites ? { message: failWrites, code: "42501" } : null,
        }).then(resolve);
      },
    };
    return builder;
  };
  const session = fakeSession("u1", "vorstand@verein.example");
  const listeners: Array<(event: string, session: unknown) => void> = [];
  let signOuts = 0;
  const auth = {
    getSession: () => Promise.resolve({ data: { session }, error: null }),
    onAuthStateChange: (listener: (event: string, session: unknown) => void) => {
      listeners.push(listener);
      return { data: { subscription: { unsubscribe() {} } } };
    },
    // As the real client does, a changed user is announced to every subscriber.
    updateUser: (attributes: unknown) => {
      userUpdates.push(attributes);
      for (const listener of listeners) listener("USER_UPDATED", { ...session });
      return Promise.resolve({ data: {}, error: null });
    },
    signOut: () => {
      signOuts++;
      return Promise.resolve({ error: null });
    },
  };
  return {
    client: { from, auth } as unknown as BackendClient,
    writes,
    leadReads,
    userUpdates,
    reads: () => reads,
    signOuts: () => signOuts,
  };
}

function Accent() {
  return <div data-testid="accent">{useOrganization().accentColor}</div>;
}

function renderSettings(
  organization: Organization,
  failWrites: string | null = null,
  leadFailures: readonly string[] = [],
  role: ColleagueRole = "board",
) {
  const fake = fakeBackend(organization, failWrites, leadFailures, role);
  render(
    <BackendProvider client={fake.client}>
      <SessionProvider>
        <OrganizationProvider>
          <MemoryRouter>
            <SettingsPage />
            <Accent />
          </MemoryRouter>
        </OrganizationProvider>
      </SessionProvider>
    </BackendProvider>,
  );
  return fake;
}

const previewColor = () => screen.getByText("Vorschau Button").style.background;
const pressed = (name: string) => screen.getByRole("button", { name }).getAttribute("aria-pressed");

describe("settings screen", { timeout: 20_000 }, () => {
  it("starts with the party colour, saves a preset and keeps it chosen", async () => {
    const fake = renderSettings(stored);
    await screen.findByText("💡 Für SPD wird automatisch die Parteifarbe vorgeschlagen.");
    expect(previewColor()).toBe("rgb(227, 0, 15)");
    expect(pressed("Eigene")).toBe("true");

    await userEvent.click(screen.getByRole("button", { name: "Lila" }));
    await userEvent.click(screen.getByRole("button", { name: "Farbschema speichern" }));
    await screen.findByText("Farbschema gespeichert!", { exact: false });
    expect(fake.writes).toEqual([
      { table: "organizations", values: { theme_color: "#7C3AED" }, filters: { id: "org-1" } },
    ]);
    expect(screen.getByTestId("accent")).toHaveTextContent("#7C3AED");
    expect(pressed("Lila")).toBe("true");
    expect(fake.reads()).toBe(1);
  });

  it("shows a stored party outside the list as no choice and writes it back unchanged", async () => {
    const fake = renderSettings({
      ...stored,
      industry_party: "Piraten",
      industry_party_other: "Piraten",
      is_landesverband: true,
      contact_bundesland: "Sachsen",
    });
    const party = await screen.findByLabelText<HTMLSelectElement>("Partei");
    expect(party.value).toBe("");
    expect(screen.queryByLabelText("Parteiname")).toBeNull();
    expect(screen.queryByLabelText("Landesverband")).toBeNull();
    expect(screen.queryByText(/Parteifarbe/)).toBeNull();

    await userEvent.click(screen.getByRole("button", { name: "Organisationsdaten speichern" }));
    await screen.findByText("Organisationsdaten gespeichert!", { exact: false });
    expect(fake.writes[0].values).toMatchObject({
      industry_party: "Piraten",
      industry_party_other: null,
      is_landesverband: true,
      contact_bundesland: "Sachsen",
    });
    await waitFor(() => expect(fake.reads()).toBe(2));
  });

  it("suggests the party colour as soon as a party with one is chosen", async () => {
    renderSettings({ ...stored, industry: "Sportverein", industry_party: null });
    await screen.findByText("Farbschema");
    expect(previewColor()).toBe("rgb(22, 163, 74)");
    await userEvent.selectOptions(screen.getByLabelText("Branche"), "Politik");
    await userEvent.selectOptions(screen.getByLabelText("Partei"), "Bündnis 90/Die Grünen");
    expect(previewColor()).toBe("rgb(26, 160, 55)");
    await userEvent.selectOptions(screen.getByLabelText("Partei"), "Andere");
    expect(screen.getByLabelText("Parteiname")).toBeInTheDocument();
    expect(previewColor()).toBe("rgb(26, 160, 55)");
  });

  it("says in German why a save failed, and sends no password that fails its checks", async () => {
    const fake = renderSettings(stored, "permission denied for table organizations");
    await userEvent.click(await screen.findByRole("button", { name: "Farbschema speichern" }));
    await screen.findByText("Fehler: Keine Berechtigung für diese Aktion.", { exact: false });
    expect(screen.getByTestId("accent")).toHaveTextContent("#16A34A");

    await userEvent.click(screen.getByRole("button", { name: "Passwort ändern" }));
    await screen.findByText("Passwort muss mindestens 6 Zeichen lang sein.", { exact: false });
    await userEvent.click(screen.getByRole("button", { name: "E-Mail ändern" }));
    await screen.findByText("Bitte gib eine E-Mail-Adresse ein.", { exact: false });
    expect(fake.userUpdates).toEqual([]);

    await userEvent.type(screen.getByLabelText("Neues Passwort"), "geheim-123");
    await userEvent.type(screen.getByLabelText("Passwort bestätigen"), "geheim-123");
    await userEvent.click(screen.getByRole("button", { name: "Passwort ändern" }));
    await screen.findByText("Passwort erfolgreich geändert!", { exact: false });
    expect(fake.userUpdates).toEqual([{ password: "geheim-123" }]);
    expect(screen.getByLabelText<HTMLInputElement>("Neues Passwort").value).toBe("");
  });

  it.each([
    ["password", "Neues Passwort", "Passwort bestätigen", "geheim-123", "Passwort ändern"],
    ["e-mail", "Neue E-Mail-Adresse", null, "neu@verein.example", "E-Mail ändern"],
  ])(
    "keeps unsaved edits of the other sections when a %s change is announced",
    async (_, field, second, value, button) => {
      const fake = renderSettings(stored);
      const lastName = await screen.findByLabelText<HTMLInputElement>("Nachname");
      await userEvent.clear(lastName);
      await userEvent.type(lastName, "Neuname");
      await userEvent.click(screen.getByRole("button", { name: "Lila" }));

      await userEvent.type(screen.getByLabelText(field), value);
      if (second) await userEvent.type(screen.getByLabelText(second), value);
      await userEvent.click(screen.getByRole("button", { name: button }));
      await waitFor(() => expect(fake.reads()).toBeGreaterThanOrEqual(2));

      expect(screen.getByLabelText<HTMLInputElement>("Nachname").value).toBe("Neuname");
      expect(pressed("Lila")).toBe("true");
    },
  );

  it("stays signed in with the German error when deleting the organization fails", async () => {
    const fake = renderSettings(stored, "Failed to fetch");
    await userEvent.click(await screen.findByRole("button", { name: "Organisation löschen" }));
    await userEvent.click(screen.getByRole("button", { name: "Ja, Organisation löschen" }));
    await screen.findByText(
      "Fehler: Keine Verbindung zur Datenbank. Bitte Internetverbindung prüfen.",
      { exact: false },
    );
    expect(fake.signOuts()).toBe(0);
    expect(screen.getByRole("heading", { name: "Einstellungen" })).toBeInTheDocument();
  });

  it("signs out only after the organization is really gone", async () => {
    const fake = renderSettings(stored);
    await userEvent.click(await screen.findByRole("button", { name: "Organisation löschen" }));
    await userEvent.click(screen.getByRole("button", { name: "Ja, Organisation löschen" }));
    await waitFor(() => expect(fake.signOuts()).toBe(1));
    expect(fake.writes.at(-1)).toMatchObject({ values: "delete", filters: { id: "org-1" } });
  });
});

describe("door lead time in the settings", { timeout: 20_000 }, () => {
  const LEAD_LABEL = "Einlass öffnet (Minuten vor Beginn)";
  const leadField = () => screen.getByLabelText<HTMLInputElement>(LEAD_LABEL);
  const saveLead = () => userEvent.click(screen.getByRole("button", { name: "Einlass speichern" }));

  it("shows the stored lead time, refuses what is no whole number from 0 to 1440 and saves", async () => {
    const fake = renderSettings(stored);
    expect((await screen.findByLabelText<HTMLInputElement>(LEAD_LABEL)).value).toBe("45");
    expect(fake.leadReads).toEqual([{ columns: "checkin_lead_minutes", filters: { id: "org-1" } }]);

    for (const typed of ["1441", "-5", "1.5", ""]) {
      await userEvent.clear(leadField());
      if (typed) await userEvent.type(leadField(), typed);
      await saveLead();
      expect(
        await screen.findByText("Bitte gib eine ganze Zahl von 0 bis 1440 ein.", { exact: false }),
      ).toBeInTheDocument();
      expect(leadField()).toHaveAttribute("aria-invalid", "true");
    }
    expect(fake.writes).toEqual([]);

    await userEvent.clear(leadField());
    await userEvent.type(leadField(), "1440");
    await saveLead();
    await screen.findByText("Einlass gespeichert!", { exact: false });
    expect(screen.queryByText(/ganze Zahl/)).toBeNull();
    expect(fake.writes).toEqual([
      { table: "organizations", values: { checkin_lead_minutes: 1440 }, filters: { id: "org-1" } },
    ]);
    expect(leadField().value).toBe("1440");
  });

  it("shows the backend's refusal of a save in German", async () => {
    const fake = renderSettings(stored, "permission denied for table organizations");
    await userEvent.clear(await screen.findByLabelText(LEAD_LABEL));
    await userEvent.type(leadField(), "0");
    await saveLead();
    await screen.findByText("Fehler: Keine Berechtigung für diese Aktion.", { exact: false });
    expect(fake.writes).toEqual([
      { table: "organizations", values: { checkin_lead_minutes: 0 }, filters: { id: "org-1" } },
    ]);
    expect(screen.queryByText("Einlass gespeichert!", { exact: false })).toBeNull();
  });

  it("offers no field until the stored lead time could be read, and reads it again on request", async () => {
    const fake = renderSettings(stored, null, ["Failed to fetch"]);
    await screen.findByText("Keine Verbindung zur Datenbank. Bitte Internetverbindung prüfen.");
    expect(screen.queryByLabelText(LEAD_LABEL)).toBeNull();
    expect(screen.queryByRole("button", { name: "Einlass speichern" })).toBeNull();

    const section = within(screen.getByRole("region", { name: "Einlass" }));
    await userEvent.click(section.getByRole("button", { name: "🔄 Erneut versuchen" }));
    expect((await screen.findByLabelText<HTMLInputElement>(LEAD_LABEL)).value).toBe("45");
    expect(section.queryByText(/Keine Verbindung/)).toBeNull();
    expect(fake.leadReads).toHaveLength(2);
  });
});

describe("settings by role", () => {
  it("shows the office only its own account, and the board the organization and its colleagues", async () => {
    renderSettings(stored, null, [], "office");
    await screen.findByRole("heading", { name: "Passwort ändern" });
    expect(screen.getByRole("heading", { name: "E-Mail ändern" })).toBeTruthy();
    expect(screen.getByText(/Du arbeitest in der Rolle „Büro“/)).toBeTruthy();
    for (const board of [
      "Farbschema",
      "Organisationsdaten",
      "Einlass",
      "Kolleginnen und Kollegen",
    ]) {
      expect(screen.queryByRole("heading", { name: board })).toBeNull();
    }
    expect(screen.queryByRole("button", { name: "Organisation löschen" })).toBeNull();
  });

  it("shows the board every section", async () => {
    renderSettings(stored);
    await screen.findByRole("heading", { name: "Kolleginnen und Kollegen" });
    expect(screen.getByRole("heading", { name: "Organisationsdaten" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Organisation löschen" })).toBeTruthy();
    expect(screen.queryByText(/Du arbeitest in der Rolle „Büro“/)).toBeNull();
  });
});
