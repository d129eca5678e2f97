// The system's file dialog in the virtual display, answered from the keyboard as a user would:
// found by its title, a path typed into its location field and taken with Enter, or Escape.
import { execFileSync } from "node:child_process";
import { until } from "./plain-user.mjs";

const xdotool = (...args) => execFileSync("xdotool", args, { encoding: "utf8" }).trim();
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** The X windows titled exactly `title`. */
export function dialogWindows(title) {
  try {
    return xdotool("search", "--name", `^${title}$`).split("\n").filter(Boolean);
  } catch {
    // xdotool ends with an error when no window matches.
    return [];
  }
}

async function focusDialog(title) {
  const [id] = await until(
    () => {
      const found = dialogWindows(title);
      return found.length > 0 && found;
    },
    `the dialog "${title}"`,
    // The system's file dialog can take long to open on a loaded machine (it reads the
    // recently used files and mounts first).
    60000,
  );
  // Drawn and ready for keys before the first one arrives.
  await pause(500);
  xdotool("windowfocus", "--sync", id);
}

const closed = (title) =>
  until(() => dialogWindows(title).length === 0, `the dialog "${title}" to close`, 10000);

/** Chooses `path` in the open dialog titled `title`. */
export async function answerDialog(title, path) {
  await focusDialog(title);
  // The dialog opens on the recently used files, where a typed path is not taken: it browses
  // the home folder first.
  xdotool("key", "alt+Home");
  await pause(500);
  xdotool("key", "ctrl+l");
  await pause(300);
  xdotool("type", "--delay", "30", path);
  // The field completes as it goes; Enter only once it has caught up.
  await pause(1000);
  xdotool("key", "Return");
  await closed(title);
}

/** Closes the open dialog titled `title` without a choice. */
export async function cancelDialog(title) {
  await focusDialog(title);
  xdotool("key", "Escape");
  await closed(title);
}
