// The office's screens as the journeys reach them: signed in, through the navigation.
import { signIn } from "./window.mjs";

/** Signs the user in and opens the screen `name` ("Mitglieder", …) from the navigation. */
export async function openOfficeScreen(page, user, name) {
  await signIn(page, user);
  await page.waitForURL("**/dashboard");
  await page
    .getByRole("navigation")
    .getByRole("button", { name: new RegExp(name) })
    .click();
}
