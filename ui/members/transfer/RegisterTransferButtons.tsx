import { useState } from "react";
import "./transfer.css";
import { CSV_MEDIA_TYPE } from "../../events/export/csv";
import { saveFile, type DownloadNotice } from "../../events/export/download-report";
import { DownloadNoticeLine } from "../../events/export/DownloadNoticeLine";
import { ImportMembersDialog } from "./ImportMembersDialog";
import { buildMembersCsv, membersCsvFileName, type ExportedMember } from "./member-export";

/** The members screen's way in and out of spreadsheets. */
export function RegisterTransferButtons({
  organizationId,
  organizationName,
  shownMembers,
  onImported,
}: {
  organizationId: string | null;
  organizationName: string;
  /** The list as the screen shows it: all members, or the current search result. */
  shownMembers: readonly ExportedMember[];
  onImported: () => void;
}) {
  const [importing, setImporting] = useState(false);
  const [exporting, setExporting] = useState(false);
  const [notice, setNotice] = useState<DownloadNotice | null>(null);

  async function exportShown() {
    setExporting(true);
    setNotice(null);
    setNotice(
      await saveFile(
        membersCsvFileName(organizationName),
        buildMembersCsv(shownMembers),
        CSV_MEDIA_TYPE,
      ),
    );
    setExporting(false);
  }

  return (
    <>
      <button
        type="button"
        className="button button--secondary"
        disabled={organizationId === null}
        onClick={() => setImporting(true)}
      >
        Mitglieder importieren
      </button>
      <button
        type="button"
        className="button button--secondary"
        disabled={shownMembers.length === 0 || exporting}
        onClick={() => void exportShown()}
      >
        Mitgliederliste exportieren
      </button>
      {notice && <DownloadNoticeLine notice={notice} className="register-transfer__notice" />}
      {importing && organizationId !== null && (
        <ImportMembersDialog
          organizationId={organizationId}
          onImported={onImported}
          onClose={() => setImporting(false)}
        />
      )}
    </>
  );
}
