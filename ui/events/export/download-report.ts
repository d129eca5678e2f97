// What the screen says once a file has been handed to the window for saving: where the
// host saved it, that it could not, or (without a host that reports) that it was handed over.
import { hasNativeHost, listenHost } from "../../host";
import { downloadFile } from "./download";

export const DOWNLOAD_FINISHED_EVENT = "download-finished";

/** How long to wait for the host's word before saying only that the file was handed over. */
export const DOWNLOAD_REPORT_TIMEOUT_MS = 15_000;

export const DOWNLOAD_FAILED_MESSAGE = "Die Datei konnte nicht gespeichert werden.";

export interface DownloadReport {
  fileName: string;
  success: boolean;
  path: string | null;
  message: string | null;
}

export interface DownloadNotice {
  tone: "saved" | "failed" | "handed-over";
  text: string;
}

const textOr = (value: unknown): string | null =>
  typeof value === "string" && value !== "" ? value : null;

export function parseDownloadReport(payload: unknown): DownloadReport | null {
  if (typeof payload !== "object" || payload === null) return null;
  const raw = payload as Record<string, unknown>;
  if (typeof raw.success !== "boolean") return null;
  return {
    fileName: textOr(raw.file_name) ?? "",
    success: raw.success,
    path: textOr(raw.path),
    message: textOr(raw.message),
  };
}

/** The saved file as the user finds it: its folder's name and its own, "Downloads/liste.csv". */
export function shownLocation(path: string): string {
  const parts = path.split(/[\\/]+/).filter((part) => part !== "");
  return parts.slice(-2).join("/");
}

export function noticeOf(report: DownloadReport | null, fileName: string): DownloadNotice {
  if (report === null) {
    return { tone: "handed-over", text: `${fileName} wurde zum Speichern übergeben.` };
  }
  if (report.success && report.path) {
    return { tone: "saved", text: `Gespeichert unter ${shownLocation(report.path)}` };
  }
  return { tone: "failed", text: report.message ?? DOWNLOAD_FAILED_MESSAGE };
}

/**
 * Hands the file to the window for saving and answers with what the user is told. The
 * host reports the end of every download; the first report for this file name counts.
 */
export async function saveFile(
  fileName: string,
  content: string,
  mediaType: string,
  timeoutMs: number = DOWNLOAD_REPORT_TIMEOUT_MS,
): Promise<DownloadNotice> {
  if (!hasNativeHost()) {
    downloadFile(fileName, content, mediaType);
    return noticeOf(null, fileName);
  }
  let settle: (report: DownloadReport | null) => void = () => {};
  const reported = new Promise<DownloadReport | null>((resolve) => (settle = resolve));
  const stop = await listenHost(DOWNLOAD_FINISHED_EVENT, (payload) => {
    const report = parseDownloadReport(payload);
    if (report && (report.fileName === "" || report.fileName === fileName)) settle(report);
  });
  const timer = setTimeout(() => settle(null), timeoutMs);
  try {
    downloadFile(fileName, content, mediaType);
    return noticeOf(await reported, fileName);
  } finally {
    clearTimeout(timer);
    await stop();
  }
}
