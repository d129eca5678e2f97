import type { BackupStatus } from "../../host";
import { formatBerlinDateTime } from "../../shared/dates";

/** The file name at the end of a path. */
function fileName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

/** "Letzte Sicherung: 16.12.2026, 21:05 (tessaro-2026-12-16.dump)" or that there is none. */
export function lastBackupText(status: BackupStatus): string {
  if (!status.last) return "Noch keine Sicherung";
  const when = formatBerlinDateTime(status.last.time);
  const name = fileName(status.last.file);
  return name ? `Letzte Sicherung: ${when} (${name})` : `Letzte Sicherung: ${when}`;
}

/** The newest attempt failed: its German reason and when, never left unsaid. */
export function backupFailureText(status: BackupStatus): string | null {
  if (!status.failure) return null;
  return `${status.failure.message} (${formatBerlinDateTime(status.failure.time)})`;
}

export const RESTORE_QUESTION = "Sicherung wiederherstellen?";

export function restoreConfirmation(name: string): string {
  return (
    `Der jetzige Stand wird durch die Sicherung „${name}“ ersetzt. Die Datenbank wird dafür ` +
    "kurz angehalten; der bisherige Stand bleibt im Datenordner aufbewahrt (die letzten drei " +
    "Stände vor einer Wiederherstellung)."
  );
}

export function savedText(file: string): string {
  return `Sicherung gespeichert: ${file}`;
}

export function restoredText(name: string, kept?: string): string {
  const where = kept ? ` Der vorherige Stand liegt in ${kept}.` : "";
  return `Sicherung „${name}“ wiederhergestellt.${where} Tessaro lädt die Daten neu…`;
}
