// One attendance export of a finished event: load, build, then download or print.
import type { BackendClient } from "../../backend/client";
import { settings } from "../../settings";
import { MAKER_BRANDING } from "./branding";
import { buildCsv, csvFileName, CSV_MEDIA_TYPE } from "./csv";
import { saveFile, type DownloadNotice } from "./download-report";
import { loadActiveMembers, loadEventCheckins, loadEventOrganization } from "./export-api";
import { buildExportData, type ExportEvent } from "./export-data";
import { printInFrame } from "./print-frame";
import { buildReportHtml, type ReportOrganization } from "./report-html";
import { buildLedgerCsv, ledgerCsvFileName } from "../../presence/ledger-csv";
import { loadFindings, loadLedger } from "../../presence/presence-api";
import { lateMovementsReportHtml, loadLateMovements } from "../late-movements";
import { presenceReportSection } from "../../presence/report-section";
import { requiredCount } from "../../shared/quorum";

export type ExportKind = "csv" | "report" | "ledger";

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
 * `tell` gets what the screen says afterwards: where the CSV file went, or why not; a read
 * that fails ends the export with its German message, and nothing is exported.
 * `heldOrganization` is the one the window holds; the printed report names it in its header.
 */
export async function runExport(
  client: BackendClient,
  event: ExportEvent,
  kind: ExportKind,
  done: () => void,
  tell: (notice: DownloadNotice) => void = () => {},
  heldOrganization: ReportOrganization | null = null,
): Promise<void> {
  try {
    const stop = (message: string) => {
      done();
      tell({ tone: "failed", text: message });
    };
    if (kind === "ledger") {
      const ledger = await loadLedger(client, event.id);
      if (!ledger.ok) return stop(ledger.message);
      const saved = saveFile(
        ledgerCsvFileName(event),
        buildLedgerCsv(event.name, ledger.data),
        CSV_MEDIA_TYPE,
      );
      done();
      tell(await saved);
      return;
    }
    const checkins = await loadEventCheckins(client, event.id);
    if (!checkins.ok) return stop(checkins.message);
    const organization = await loadEventOrganization(client, event.id);
    if (!organization.ok) return stop(organization.message);
    if (!organization.data) return stop(EXPORT_FAILED_MESSAGE);
    const members = await loadActiveMembers(client, organization.data);
    if (!members.ok) return stop(members.message);
    const data = buildExportData(event, members.data, checkins.data, new Date());
    if (kind === "csv") {
      const saved = saveFile(csvFileName(event), buildCsv(event, data), CSV_MEDIA_TYPE);
      done();
      tell(await saved);
    } else {
      const [ledger, findings, late] = await Promise.all([
        loadLedger(client, event.id),
        loadFindings(client, event.id),
        loadLateMovements(client, event.id),
      ]);
      if (!ledger.ok) return stop(ledger.message);
      if (!findings.ok) return stop(findings.message);
      if (!late.ok) return stop(late.message);
      const html = buildReportHtml({
        event,
        organization: heldOrganization,
        data,
        fontCssUrl: reportFontCssUrl(),
        branding: MAKER_BRANDING,
        presenceHtml:
          presenceReportSection({
            movements: ledger.data,
            findings: findings.data,
            required: requiredCount(event),
            finishedAt: event.finished_at,
          }) + lateMovementsReportHtml(late.data),
      });
      printInFrame(html, done);
    }
  } catch {
    done();
    tell({ tone: "failed", text: EXPORT_FAILED_MESSAGE });
  }
}
