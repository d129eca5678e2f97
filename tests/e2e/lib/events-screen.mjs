// The office's events screen as the journeys reach it: signed in, through the navigation.
import { signIn } from "./window.mjs";

/** Signs the user in and opens "Veranstaltungen" from the navigation. */
export async function openEventsScreen(page, user) {
  await signIn(page, user);
  await page.waitForURL("**/dashboard");
  await page
    .getByRole("navigation")
    .getByRole("button", { name: /Veranstaltungen/ })
    .click();
  await page.waitForURL("**/events");
  await page.getByRole("heading", { name: "Veranstaltungen", exact: true }).waitFor();
}

export const eventCard = (page, name) => page.getByTestId("event-card").filter({ hasText: name });

/** The event detail dialog, told apart from confirmations by its access codes. */
export const eventDialog = (page) =>
  page.getByRole("dialog").filter({ has: page.getByText("Zugangscodes") });
