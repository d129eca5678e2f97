// The office's events screen as the journeys reach it.
import { openOfficeScreen } from "./office-screen.mjs";

/** Signs the user in and opens "Veranstaltungen", waiting until its list is there. */
export async function openEventsScreen(page, user) {
  await openOfficeScreen(page, user, "Veranstaltungen");
  await page.waitForURL("**/events");
  await page.getByRole("heading", { name: "Veranstaltungen", exact: true }).waitFor();
}

export const eventCard = (page, name) => page.getByTestId("event-card").filter({ hasText: name });

/** The event detail dialog, told apart from confirmations by its access codes. */
export const eventDialog = (page) =>
  page.getByRole("dialog").filter({ has: page.getByText("Zugangscodes") });
