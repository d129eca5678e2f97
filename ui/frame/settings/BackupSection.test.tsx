import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FakeHostBridge, setFallbackHostBridge, type BackupStatus } from "../../host";
import { BackupSection } from "./BackupSection";

const NONE: BackupStatus = { local: true, last: null, failure: null };

/** The host at the unit boundary; `answers` per command, a promise to hold one open. */
function withHost(answers: Record<string, unknown>): FakeHostBridge {
  const fake = new FakeHostBridge((name) => {
    if (!(name in answers)) throw new Error(`unerwarteter Befehl ${name}`);
    const answer = answers[name];
    return typeof answer === "function" ? (answer as () => unknown)() : answer;
  });
  setFallbackHostBridge(fake);
  return fake;
}

const names = (fake: FakeHostBridge) => fake.calls.map((c) => c.name);

afterEach(() => setFallbackHostBridge(new FakeHostBridge()));

describe("backup section", { timeout: 20_000 }, () => {
  it("shows the last backup and a failed automatic one", async () => {
    withHost({
      backup_status: {
        local: true,
        last: {
          time: "2026-12-15T18:00:00+01:00",
          file: "/home/ute/backups/tessaro-2026-12-15.dump",
        },
        failure: {
          time: "2026-12-16T18:00:00+01:00",
          message:
            "Die automatische Sicherung ist fehlgeschlagen: Der Datenbankserver läuft nicht.",
        },
      },
    });
    render(<BackupSection mode="local" />);
    expect(await screen.findByTestId("backup-last")).toHaveTextContent(
      "Letzte Sicherung: 15.12.2026, 18:00 (tessaro-2026-12-15.dump)",
    );
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Die automatische Sicherung ist fehlgeschlagen: Der Datenbankserver läuft nicht. (16.12.2026, 18:00)",
    );
  });

  it("shows progress while a backup is written, then where it went", async () => {
    let finish: (answer: unknown) => void = () => {};
    const fake = withHost({
      backup_status: NONE,
      create_backup: () => new Promise((resolve) => (finish = resolve)),
    });
    render(<BackupSection mode="local" />);
    expect(await screen.findByTestId("backup-last")).toHaveTextContent("Noch keine Sicherung");
    await userEvent.click(screen.getByRole("button", { name: "Sicherung erstellen" }));
    expect(screen.getByRole("status")).toHaveTextContent("Sicherung wird erstellt…");
    expect(screen.getByRole("button", { name: "Sicherung wiederherstellen" })).toBeDisabled();
    act(() =>
      finish({
        state: "saved",
        file: "/media/stick/Tessaro-Sicherung_2026-12-16_2105.dump",
        name: "Tessaro-Sicherung_2026-12-16_2105.dump",
        time: "2026-12-16T21:05:00+01:00",
      }),
    );
    expect(await screen.findByText(/Sicherung gespeichert/)).toHaveTextContent(
      "Sicherung gespeichert: /media/stick/Tessaro-Sicherung_2026-12-16_2105.dump",
    );
    expect(names(fake)).toEqual(["backup_status", "create_backup", "backup_status"]);
  });

  it("shows a refused file's reason and restores nothing", async () => {
    const fake = withHost({
      backup_status: NONE,
      choose_backup_file: {
        state: "refused",
        name: "kaputt.dump",
        message:
          "„kaputt.dump“ ist keine lesbare Sicherung (beschädigt oder in einem anderen Format).",
      },
    });
    render(<BackupSection mode="local" />);
    await userEvent.click(
      await screen.findByRole("button", { name: "Sicherung wiederherstellen" }),
    );
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "„kaputt.dump“ ist keine lesbare Sicherung",
    );
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(names(fake)).not.toContain("restore_backup");
  });

  it("asks before restoring, follows the host's progress and reloads", async () => {
    let finish: (answer: unknown) => void = () => {};
    const fake = withHost({
      backup_status: NONE,
      choose_backup_file: { state: "chosen", name: "alt.dump", choice: "t0k3n" },
      restore_backup: () => new Promise((resolve) => (finish = resolve)),
    });
    const reloaded = vi.fn();
    render(<BackupSection mode="local" onRestored={reloaded} />);
    const restoreButton = await screen.findByRole("button", { name: "Sicherung wiederherstellen" });

    await userEvent.click(restoreButton);
    expect(await screen.findByRole("dialog")).toHaveTextContent("Sicherung wiederherstellen?");
    await userEvent.click(screen.getByRole("button", { name: "Abbrechen" }));
    expect(names(fake)).not.toContain("restore_backup");

    await userEvent.click(restoreButton);
    expect(await screen.findByRole("dialog")).toHaveTextContent(
      "Der jetzige Stand wird durch die Sicherung „alt.dump“ ersetzt.",
    );
    await userEvent.click(screen.getByRole("button", { name: "Ja, wiederherstellen" }));
    expect(fake.calls.at(-1)).toEqual({ name: "restore_backup", args: { choice: "t0k3n" } });
    act(() => fake.emit("backup-progress", { text: "Lokale Datenbank wird wieder gestartet" }));
    expect(screen.getByRole("status")).toHaveTextContent("Lokale Datenbank wird wieder gestartet");
    expect(reloaded).not.toHaveBeenCalled();

    const kept = "/home/ute/.local/share/com.veska.tessaro/before-restore/2026-12-16_20-05-00";
    act(() => finish({ state: "restored", name: "alt.dump", kept }));
    await waitFor(() => expect(reloaded).toHaveBeenCalledTimes(1));
    expect(screen.getByText(/wiederhergestellt/)).toHaveTextContent(
      `Sicherung „alt.dump“ wiederhergestellt. Der vorherige Stand liegt in ${kept}.`,
    );
  });

  it("shows why a restore failed and keeps the page", async () => {
    withHost({
      backup_status: NONE,
      choose_backup_file: { state: "chosen", name: "alt.dump", choice: "t0k3n" },
      restore_backup: {
        state: "failed",
        message: "Tessaro ist noch in einem anderen Fenster geöffnet. Schließe es zuerst.",
      },
    });
    const reloaded = vi.fn();
    render(<BackupSection mode="local" onRestored={reloaded} />);
    await userEvent.click(
      await screen.findByRole("button", { name: "Sicherung wiederherstellen" }),
    );
    await userEvent.click(await screen.findByRole("button", { name: "Ja, wiederherstellen" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Tessaro ist noch in einem anderen Fenster geöffnet.",
    );
    expect(reloaded).not.toHaveBeenCalled();
  });

  it("leaves backups to the provider of a server", () => {
    const fake = withHost({});
    render(<BackupSection mode="remote" />);
    expect(screen.getByText(/kümmert sich dessen Anbieter/)).toBeInTheDocument();
    expect(screen.queryByRole("button")).toBeNull();
    expect(fake.calls).toEqual([]);
  });
});
