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
 * handed over, or as soon as the report is in its frame (before the print dialog). A read
 * that fails ends the export with `failed` and its German message, and nothing is exported.
 */
export async function runExport(
  client: BackendClient,
  event: ExportEvent,
  kind: ExportKind,
  done: () => void,
  failed: (message: string) => void = () => undefined,
): Promise<void> {
  try {
    const stop = (message: string) => {
      failed(message);
      done();
    };
    const checkins = await loadEventCheckins(client, event.id);
    if (!checkins.ok) return stop(checkins.message);
    const organization = await loadEventOrganization(client, event.id);
    if (!organization.ok) return stop(organization.message);
    if (!organization.data) return done();
    const members = await loadActiveMembers(client, organization.data);
    if (!members.ok) return stop(members.message);
    const data = buildExportData(event, members.data, checkins.data, new Date());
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
