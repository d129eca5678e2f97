// The office's members screen as the journeys reach it: signed in, through the navigation.
import { signIn } from "./window.mjs";

/** Signs the user in and opens "Mitglieder" from the navigation. */
export async function openMembersScreen(page, user) {
  await signIn(page, user);
  await page.waitForURL("**/dashboard");
  await page
    .getByRole("navigation")
    .getByRole("button", { name: /Mitglieder/ })
    .click();
}
