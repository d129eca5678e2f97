import { useCallback, useEffect, useState } from "react";
import { host, listenHost, type BackupStatus } from "../../host";
import { ConfirmDialog } from "../../kit/ConfirmDialog";
import { ErrorMessage, SuccessMessage } from "../../kit/FormMessages";
import {
  backupFailureText,
  lastBackupText,
  RESTORE_QUESTION,
  restoreConfirmation,
  restoredText,
  savedText,
} from "./backup-rules";
import { SettingsPanel } from "./SettingsPanel";

type Busy = "create" | "choose" | "restore" | null;

const BUSY_TEXT: Record<Exclude<Busy, null>, string> = {
  create: "Sicherung wird erstellt…",
  choose: "Sicherung wird geprüft…",
  restore: "Sicherung wird wiederhergestellt…",
};

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** Reloads the window on the restored register, once the success and where the previous
 * state is kept could be read. */
const reloadWindow = () => {
  window.setTimeout(() => window.location.reload(), 6000);
};

/**
 * Backups of the register the program keeps itself: written on request into a folder the
 * user chooses, restored from a file after a check and a question. With a server, backups
 * are its provider's job.
 */
export function BackupSection({
  mode,
  onRestored = reloadWindow,
}: {
  mode: "local" | "remote";
  onRestored?: () => void;
}) {
  const [status, setStatus] = useState<BackupStatus | null>(null);
  const [busy, setBusy] = useState<Busy>(null);
  const [progress, setProgress] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [asking, setAsking] = useState<{ name: string; choice: string } | null>(null);

  const loadStatus = useCallback(async () => {
    try {
      setStatus(await host.backupStatus());
    } catch (failure) {
      setError(errorText(failure));
    }
  }, []);

  useEffect(() => {
    if (mode !== "local") return;
    let active = true;
    host.backupStatus().then(
      (next) => {
        if (active) setStatus(next);
      },
      (failure: unknown) => {
        if (active) setError(errorText(failure));
      },
    );
    let stop: (() => Promise<void>) | null = null;
    void listenHost("backup-progress", (payload) => {
      const text = (payload as { text?: unknown } | null)?.text;
      if (active && typeof text === "string") setProgress(text);
    }).then((unlisten) => {
      if (active) stop = unlisten;
      else void unlisten();
    });
    return () => {
      active = false;
      void stop?.();
    };
  }, [mode]);

  const start = (what: Exclude<Busy, null>) => {
    setBusy(what);
    setProgress(null);
    setSuccess(null);
    setError(null);
  };

  const create = async () => {
    start("create");
    try {
      const created = await host.createBackup();
      if (created.state === "saved") setSuccess(savedText(created.file));
      if (created.state === "failed") setError(created.message);
    } catch (failure) {
      setError(errorText(failure));
    }
    setBusy(null);
    await loadStatus();
  };

  const choose = async () => {
    start("choose");
    try {
      const chosen = await host.chooseBackupFile();
      if (chosen.state === "chosen") setAsking({ name: chosen.name, choice: chosen.choice });
      if (chosen.state === "refused" || chosen.state === "failed") setError(chosen.message);
    } catch (failure) {
      setError(errorText(failure));
    }
    setBusy(null);
  };

  const restore = async (choice: { name: string; choice: string }) => {
    setAsking(null);
    start("restore");
    try {
      const restored = await host.restoreBackup(choice.choice);
      if (restored.state === "restored") {
        setSuccess(restoredText(restored.name, restored.kept));
        setBusy(null);
        onRestored();
        return;
      }
      setError(restored.message);
    } catch (failure) {
      setError(errorText(failure));
    }
    setBusy(null);
    await loadStatus();
  };

  if (mode === "remote") {
    return (
      <SettingsPanel name="backup" title="Sicherung">
        <p className="settings-text">
          Tessaro ist mit einem Server verbunden. Um die Sicherung der Daten kümmert sich dessen
          Anbieter.
        </p>
      </SettingsPanel>
    );
  }

  const failure = status ? backupFailureText(status) : null;
  return (
    <SettingsPanel name="backup" title="Sicherung">
      <p className="settings-text">
        Tessaro sichert die lokale Datenbank einmal am Tag, wenn du das Programm schließt (die
        letzten 7 Tage und 4 Wochen bleiben im Datenordner). Eine eigene Sicherung, etwa auf einen
        USB-Stick, legst du hier an.
      </p>
      {status && (
        <p className="settings-text backup-last" data-testid="backup-last">
          {lastBackupText(status)}
        </p>
      )}
      <ErrorMessage text={failure} />
      {busy && (
        <div className="backup-progress" role="status">
          <progress />
          <span>{progress ?? BUSY_TEXT[busy]}</span>
        </div>
      )}
      <SuccessMessage text={success} />
      <ErrorMessage text={error} />
      <div className="settings-panel__actions backup-actions">
        <button
          type="button"
          className="button button--primary"
          disabled={busy !== null}
          onClick={() => void create()}
        >
          Sicherung erstellen
        </button>
        <button
          type="button"
          className="button button--secondary"
          disabled={busy !== null}
          onClick={() => void choose()}
        >
          Sicherung wiederherstellen
        </button>
      </div>
      {asking && (
        <ConfirmDialog
          title={RESTORE_QUESTION}
          message={restoreConfirmation(asking.name)}
          confirmLabel="Ja, wiederherstellen"
          danger
          onConfirm={() => void restore(asking)}
          onCancel={() => setAsking(null)}
        />
      )}
    </SettingsPanel>
  );
}
