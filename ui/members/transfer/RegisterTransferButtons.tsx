import { useState } from "react";
import "./transfer.css";
import { CSV_MEDIA_TYPE } from "../../events/export/csv";
import { downloadFile } from "../../events/export/download";
import { ImportMembersDialog } from "./ImportMembersDialog";
import { buildMembersCsv, membersCsvFileName, type ExportedMember } from "./member-export";

/** The members screen's way in and out of spreadsheets. */
export function RegisterTransferButtons({
  organizationId,
  organizationName,
  categoryNames,
  shownMembers,
  onImported,
}: {
  organizationId: string | null;
  organizationName: string;
  categoryNames: readonly string[];
  /** The list as the screen shows it: all members, or the current search result. */
  shownMembers: readonly ExportedMember[];
  onImported: () => void;
}) {
  const [importing, setImporting] = useState(false);

  function exportShown() {
    downloadFile(
      membersCsvFileName(organizationName),
      buildMembersCsv(shownMembers),
      CSV_MEDIA_TYPE,
    );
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
        disabled={shownMembers.length === 0}
        onClick={exportShown}
      >
        Mitgliederliste exportieren
      </button>
      {importing && organizationId !== null && (
        <ImportMembersDialog
          organizationId={organizationId}
          knownCategories={categoryNames}
          onImported={onImported}
          onClose={() => setImporting(false)}
        />
      )}
    </>
  );
}
