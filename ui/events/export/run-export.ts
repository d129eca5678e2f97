// One attendance export of a finished event: load, build, then download or print.
import type { BackendClient } from "../../backend/client";
import { settings } from "../../settings";
import { MAKER_BRANDING } from "./branding";
import { buildCsv, csvFileName, CSV_MEDIA_TYPE } from "./csv";
import { downloadFile } from "./download";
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

/**
 * Runs the export; `done` is called once nothing more is loading: after the download is
 * handed over, or as soon as the report is in its frame (before the print dialog).
 */
export async function runExport(
  client: BackendClient,
  event: ExportEvent,
  kind: ExportKind,
  done: () => void,
): Promise<void> {
  try {
    const checkins = await loadEventCheckins(client, event.id);
    const organizationId = await loadEventOrganization(client, event.id);
    if (!organizationId) {
      done();
      return;
    }
    const members = await loadActiveMembers(client, organizationId);
    const data = buildExportData(event, members, checkins, new Date());
    if (kind === "csv") {
      downloadFile(csvFileName(event), buildCsv(event, data), CSV_MEDIA_TYPE);
      done();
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
  }
}
