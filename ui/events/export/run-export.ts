// One attendance export of a finished event: load, build, then download or print.
import type { BackendClient } from "../../backend/client";
import { settings } from "../../settings";
import { MAKER_BRANDING } from "./branding";
import { buildCsv, csvFileName, CSV_MEDIA_TYPE } from "./csv";
import { saveFile, type DownloadNotice } from "./download-report";
import { loadActiveMembers, loadEventCheckins, loadEventOrganization } from "./export-api";
import { buildExportData, type ExportEvent } from "./export-data";
import { printInFrame } from "./print-frame";
import { buildReportHtml } from "./report-html";

export type ExportKind = "csv" | "report";

/** The report's font stylesheet as an absolute address, so the frame's document finds it. */
export function reportFontCssUrl(
  setting: string = settings.reportFontCss,
  base: string = document.baseURI,
): string {
  try {
    return new URL(setting, base).href;
  } catch {
    return setting;
  }
}

export const EXPORT_FAILED_MESSAGE =
  "Export fehlgeschlagen: Die Veranstaltung konnte nicht gelesen werden.";

/**
 * Runs the export; `done` is called once nothing more is loading: after the download is
 * handed over, or as soon as the report is in its frame (before the print dialog).
 * `tell` gets what the screen says afterwards: where the CSV file went, or why not.
 */
export async function runExport(
  client: BackendClient,
  event: ExportEvent,
  kind: ExportKind,
  done: () => void,
  tell: (notice: DownloadNotice) => void = () => {},
): Promise<void> {
  try {
    const checkins = await loadEventCheckins(client, event.id);
    const organizationId = await loadEventOrganization(client, event.id);
    if (!organizationId) {
      done();
      tell({ tone: "failed", text: EXPORT_FAILED_MESSAGE });
      return;
    }
    const members = await loadActiveMembers(client, organizationId);
    const data = buildExportData(event, members, checkins, new Date());
    if (kind === "csv") {
      const saved = saveFile(csvFileName(event), buildCsv(event, data), CSV_MEDIA_TYPE);
      done();
      tell(await saved);
    } else {
      const html = buildReportHtml({
        event,
        data,
        fontCssUrl: reportFontCssUrl(),
        branding: MAKER_BRANDING,
      });
      printInFrame(html, done);
    }
  } catch {
    done();
    tell({ tone: "failed", text: EXPORT_FAILED_MESSAGE });
  }
}
