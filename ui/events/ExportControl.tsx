import { useEffect, useRef } from "react";
import type { DownloadNotice } from "./export/download-report";
import { DownloadNoticeLine } from "./export/DownloadNoticeLine";
import type { ExportKind } from "./export/run-export";

export interface ExportControlProps {
  eventName: string;
  menuOpen: boolean;
  exporting: boolean;
  /** What the last export of this event came to: where its file was saved, or why not. */
  notice?: DownloadNotice | null;
  onToggleMenu: () => void;
  onCloseMenu: () => void;
  onExport: (kind: ExportKind) => void;
}

export function ExportControl({
  menuOpen,
  exporting,
  notice = null,
  onToggleMenu,
  onCloseMenu,
  onExport,
}: ExportControlProps) {
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!menuOpen) return;
    const closeOutside = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) onCloseMenu();
    };
    document.addEventListener("mousedown", closeOutside);
    return () => document.removeEventListener("mousedown", closeOutside);
  }, [menuOpen, onCloseMenu]);

  return (
    <div className="export-control" ref={root}>
      <button
        type="button"
        className="export-control__button"
        aria-haspopup="menu"
        aria-expanded={menuOpen}
        disabled={exporting}
        onClick={onToggleMenu}
      >
        {exporting ? "⏳ Export..." : "⬇ Export"}
      </button>
      {menuOpen && (
        <div className="export-control__menu" role="menu">
          <button type="button" role="menuitem" onClick={() => onExport("csv")}>
            📄 CSV herunterladen
          </button>
          <button type="button" role="menuitem" onClick={() => onExport("ledger")}>
            📈 Anwesenheitsverlauf (CSV)
          </button>
          <div className="export-control__divider" />
          <button type="button" role="menuitem" onClick={() => onExport("report")}>
            🖨 PDF drucken / speichern
          </button>
        </div>
      )}
      {notice && <DownloadNoticeLine notice={notice} className="export-control__notice" />}
    </div>
  );
}
