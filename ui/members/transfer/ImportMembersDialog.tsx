import { useCallback, useMemo, useRef, useState, type ChangeEvent } from "react";
import { useBackend } from "../../backend/backend-context";
import { useLatestRequest } from "../../backend/use-latest-request";
import { ErrorBanner } from "../../kit/ErrorBanner";
import { loadCategoryChoices } from "../members-api";
import { Modal } from "../../kit/Modal";
import {
  FIELD_LABELS,
  IMPORT_FIELDS,
  guessMapping,
  type ColumnMapping,
  type ImportField,
} from "./column-mapping";
import { decodeFile, type TextEncodingChoice } from "./decode-file";
import { mapRows, type RowProblem } from "./import-rows";
import { parseTable, type RowTable, type Separator } from "./parse-table";
import { isWorkbook, readWorkbook } from "./read-workbook";
import { importMembers } from "./transfer-api";
import { countOf } from "../../shared/plural";

const PREVIEW_ROWS = 5;
const SHOWN_PROBLEMS = 50;
const SEPARATOR_LABELS: Record<Separator, string> = {
  ";": "Semikolon (;)",
  ",": "Komma (,)",
  "\t": "Tabulator",
};
// Old .xls workbooks are listed too, although they cannot be read: choosing one shows how
// to save it so that it can.
const FILE_TYPES = [
  ".csv",
  ".txt",
  ".xlsx",
  ".xls",
  "text/csv",
  "text/plain",
  "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
  "application/vnd.ms-excel",
].join(",");
const ENCODING_LABELS: Record<TextEncodingChoice, string> = {
  "utf-8": "UTF-8",
  "utf-16le": "UTF-16 LE (Excel „Unicode-Text“)",
  "utf-16be": "UTF-16 BE",
  "windows-1252": "Windows-1252 (ältere Excel-Dateien)",
};
const RENUMBER_LABEL = "Nummern aus der Datei ignorieren und neu vergeben";

/** One of a text file's reading settings, chosen from its labelled values. */
function TextSetting<T extends string>(props: {
  label: string;
  labels: Record<T, string>;
  value: T;
  onChange: (value: T) => void;
}) {
  const { label, labels, value, onChange } = props;
  return (
    <label className="field">
      <span className="field__label">{label}</span>
      <select
        className="input"
        value={value}
        onChange={(event) => onChange(event.target.value as T)}
      >
        {(Object.entries(labels) as [T, string][]).map(([option, text]) => (
          <option key={option} value={option}>
            {text}
          </option>
        ))}
      </select>
    </label>
  );
}

interface LoadedFile {
  name: string;
  bytes: Uint8Array;
  /** A workbook's first sheet; text files are parsed with the office's settings instead. */
  sheet: RowTable | null;
}

type Outcome =
  | { kind: "added"; added: number; skipped: number }
  | { kind: "refused"; problems: RowProblem[] }
  | { kind: "failed"; message: string };

function problemLine(problem: RowProblem): string {
  return `Zeile ${problem.line} · ${FIELD_LABELS[problem.column]}: ${problem.message}`;
}

/**
 * Reads a member list from a CSV file or an Excel workbook, shows what it will add and adds
 * all or nothing.
 */
export function ImportMembersDialog({
  organizationId,
  onImported,
  onClose,
}: {
  organizationId: string;
  onImported: () => void;
  onClose: () => void;
}) {
  const client = useBackend();
  // The rows are checked against the register's categories as they are now; until they are
  // known no category can be called unknown, and nothing can be imported.
  const categoriesRequest = useLatestRequest(
    organizationId,
    useCallback((id: string) => loadCategoryChoices(client, id), [client]),
  );
  const knownCategories = useMemo(
    () => (categoriesRequest.data ?? []).map((category) => category.name),
    [categoriesRequest.data],
  );
  const categoriesKnown = categoriesRequest.data !== null;
  const [file, setFile] = useState<LoadedFile | null>(null);
  const [readError, setReadError] = useState<string | null>(null);
  const [encoding, setEncoding] = useState<TextEncodingChoice | undefined>(undefined);
  const [separator, setSeparator] = useState<Separator | undefined>(undefined);
  const [mapping, setMapping] = useState<ColumnMapping | null>(null);
  const [newCategories, setNewCategories] = useState<ReadonlySet<string>>(new Set());
  const [renumber, setRenumber] = useState(false);
  const [defaultCategoryId, setDefaultCategoryId] = useState("");
  const [busy, setBusy] = useState(false);
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  // reading a workbook takes a moment; only the file chosen last may land
  const latestChoice = useRef(0);

  const decoded = useMemo(
    () => (file && !file.sheet ? decodeFile(file.bytes, encoding) : null),
    [file, encoding],
  );
  const textTable = useMemo(
    () => (decoded ? parseTable(decoded.text, separator) : null),
    [decoded, separator],
  );
  const table: RowTable | null = file?.sheet ?? textTable;
  const columns = useMemo(
    () => mapping ?? (table ? guessMapping(table.header) : null),
    [mapping, table],
  );
  // a category deleted meanwhile is no choice any more
  const defaultCategory = categoriesRequest.data?.find(
    (category) => category.id === defaultCategoryId,
  )?.name;
  const checked = useMemo(
    () =>
      table && columns && categoriesKnown
        ? mapRows(table.rows, columns, knownCategories, [...newCategories], {
            renumber,
            defaultCategory,
          })
        : null,
    [table, columns, categoriesKnown, knownCategories, newCategories, renumber, defaultCategory],
  );
  const unknownCategories = useMemo(() => {
    const names = new Map<string, string>();
    for (const problem of checked?.problems ?? []) {
      if (problem.category) names.set(problem.category.toLowerCase(), problem.category);
    }
    for (const name of newCategories) names.set(name.toLowerCase(), name);
    return [...names.values()];
  }, [checked, newCategories]);
  const namesMissing =
    columns !== null && (columns.first_name === null || columns.last_name === null);
  const rowCount = checked?.rows.length ?? 0;
  const ready =
    checked !== null && !namesMissing && rowCount > 0 && checked.problems.length === 0 && !busy;
  const refusedForNumbers =
    outcome?.kind === "refused" &&
    !renumber &&
    outcome.problems.some((problem) => problem.column === "member_number");

  // The server's answer was about the settings it was given; after a change it would mislead.
  function settingChanged() {
    setOutcome(null);
  }

  async function chooseFile(event: ChangeEvent<HTMLInputElement>) {
    const chosen = event.target.files?.[0];
    if (!chosen) return;
    const choice = ++latestChoice.current;
    setOutcome(null);
    setReadError(null);
    try {
      const bytes = new Uint8Array(await chosen.arrayBuffer());
      let sheet: RowTable | null = null;
      if (isWorkbook(bytes, chosen.name)) {
        const workbook = await readWorkbook(bytes);
        if (choice !== latestChoice.current) return;
        if (!workbook.ok) {
          setFile(null);
          setReadError(workbook.message);
          return;
        }
        sheet = workbook.table;
      }
      if (choice !== latestChoice.current) return;
      setFile({ name: chosen.name, bytes, sheet });
      setEncoding(undefined);
      setSeparator(undefined);
      setMapping(null);
      setNewCategories(new Set());
    } catch {
      setReadError("Die Datei konnte nicht gelesen werden.");
    }
  }

  function changeColumn(field: ImportField, value: string) {
    if (!columns) return;
    settingChanged();
    setMapping({ ...columns, [field]: value === "" ? null : Number(value) });
  }

  function toggleCategory(name: string, create: boolean) {
    settingChanged();
    setNewCategories((current) => {
      const next = new Set([...current].filter((c) => c.toLowerCase() !== name.toLowerCase()));
      if (create) next.add(name);
      return next;
    });
  }

  async function runImport() {
    if (!checked || !ready) return;
    setBusy(true);
    const answer = await importMembers(client, organizationId, checked.rows, [...newCategories]);
    setBusy(false);
    if (answer.ok) {
      setOutcome({ kind: "added", added: answer.added, skipped: answer.skipped + checked.blank });
      onImported();
    } else if ("problems" in answer) {
      setOutcome({ kind: "refused", problems: answer.problems });
    } else {
      setOutcome({ kind: "failed", message: answer.message });
    }
  }

  if (outcome?.kind === "added") {
    return (
      <Modal title="Mitglieder importieren" onClose={onClose}>
        <p className="import__done" role="status">
          {countOf(outcome.added, "Mitglied", "Mitglieder")} hinzugefügt, {outcome.skipped}{" "}
          übersprungen.
        </p>
        <div className="form-actions">
          <button type="button" className="button button--primary" onClick={onClose}>
            Fertig
          </button>
        </div>
      </Modal>
    );
  }

  const shownProblems = outcome?.kind === "refused" ? outcome.problems : (checked?.problems ?? []);
  return (
    <Modal title="Mitglieder importieren" onClose={onClose}>
      <div className="import">
        <ErrorBanner
          message={categoriesRequest.failure?.message ?? null}
          onRetry={categoriesRequest.reload}
        />
        <label className="field">
          <span className="field__label">CSV- oder Excel-Datei (.csv, .txt, .xlsx)</span>
          <input
            className="input"
            type="file"
            accept={FILE_TYPES}
            aria-label="Mitgliederliste wählen"
            onChange={(event) => void chooseFile(event)}
          />
        </label>
        {readError && (
          <p className="form-error" role="alert">
            {readError}
          </p>
        )}

        {table && columns && checked && (
          <>
            {decoded && textTable && (
              <div className="import__settings">
                <TextSetting
                  label="Zeichensatz"
                  labels={ENCODING_LABELS}
                  value={decoded.encoding}
                  onChange={(value) => {
                    settingChanged();
                    setEncoding(value);
                  }}
                />
                <TextSetting
                  label="Trennzeichen"
                  labels={SEPARATOR_LABELS}
                  value={textTable.separator}
                  onChange={(value) => {
                    settingChanged();
                    setSeparator(value);
                  }}
                />
              </div>
            )}

            <fieldset className="import__mapping">
              <legend>Spalten zuordnen</legend>
              {IMPORT_FIELDS.map((field) => (
                <label key={field} className="field">
                  <span className="field__label">{FIELD_LABELS[field]}</span>
                  <select
                    className="input"
                    value={columns[field] ?? ""}
                    onChange={(event) => changeColumn(field, event.target.value)}
                  >
                    <option value="">– nicht importieren –</option>
                    {table.header.map((name, index) => (
                      <option key={index} value={index}>
                        {name || `Spalte ${index + 1}`}
                      </option>
                    ))}
                  </select>
                </label>
              ))}
            </fieldset>
            <div className="import__choices">
              {columns.member_number !== null && (
                <label className="checkbox">
                  <input
                    type="checkbox"
                    checked={renumber}
                    onChange={(event) => {
                      settingChanged();
                      setRenumber(event.target.checked);
                    }}
                  />
                  {RENUMBER_LABEL}
                </label>
              )}
              <label className="field">
                <span className="field__label">Kategorie für alle ohne Kategorie</span>
                <select
                  className="input"
                  value={defaultCategory === undefined ? "" : defaultCategoryId}
                  onChange={(event) => {
                    settingChanged();
                    setDefaultCategoryId(event.target.value);
                  }}
                >
                  <option value="">– keine –</option>
                  {(categoriesRequest.data ?? []).map((category) => (
                    <option key={category.id} value={category.id}>
                      {category.name}
                    </option>
                  ))}
                </select>
              </label>
            </div>
            {namesMissing && (
              <p className="form-error" role="alert">
                Ordne die Spalten für Vorname und Nachname zu.
              </p>
            )}

            <div className="import__preview-frame">
              <table className="import__preview">
                <caption>
                  Vorschau: {Math.min(PREVIEW_ROWS, rowCount)} von {rowCount} Zeilen aus{" "}
                  {file?.name}
                </caption>
                <thead>
                  <tr>
                    <th>Zeile</th>
                    {IMPORT_FIELDS.map((field) => (
                      <th key={field}>{FIELD_LABELS[field]}</th>
                    ))}
                  </tr>
                </thead>
                <tbody>
                  {checked.rows.slice(0, PREVIEW_ROWS).map((row) => (
                    <tr key={row.line}>
                      <td>{row.line}</td>
                      <td>{row.first_name}</td>
                      <td>{row.last_name}</td>
                      <td>{row.email}</td>
                      <td>{row.member_number || "neu"}</td>
                      <td>{row.category}</td>
                      <td>{row.active ? "aktiv" : "inaktiv"}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>

            {unknownCategories.length > 0 && (
              <fieldset className="import__categories">
                <legend>Unbekannte Kategorien</legend>
                {unknownCategories.map((name) => (
                  <label key={name} className="checkbox">
                    <input
                      type="checkbox"
                      checked={[...newCategories].some(
                        (c) => c.toLowerCase() === name.toLowerCase(),
                      )}
                      onChange={(event) => toggleCategory(name, event.target.checked)}
                    />
                    Kategorie „{name}“ anlegen
                  </label>
                ))}
              </fieldset>
            )}
          </>
        )}

        {shownProblems.length > 0 && (
          <div className="import__problems" role="alert">
            <p>
              {outcome?.kind === "refused"
                ? "Nichts wurde importiert. Bitte korrigiere die Datei:"
                : "Diese Zeilen müssen korrigiert werden, bevor importiert werden kann:"}
            </p>
            <ul>
              {shownProblems.slice(0, SHOWN_PROBLEMS).map((problem) => (
                <li key={`${problem.line}-${problem.column}`}>{problemLine(problem)}</li>
              ))}
            </ul>
            {shownProblems.length > SHOWN_PROBLEMS && (
              <p>… und {shownProblems.length - SHOWN_PROBLEMS} weitere.</p>
            )}
            {refusedForNumbers && (
              <p className="import__hint">
                Sollen die Nummern der Datei nicht übernommen werden, wähle „{RENUMBER_LABEL}“:
                Jedes Mitglied bekommt dann die nächste freie Nummer des Registers.
              </p>
            )}
          </div>
        )}
        {outcome?.kind === "failed" && (
          <p className="form-error" role="alert">
            {outcome.message}
          </p>
        )}

        <div className="form-actions">
          <button type="button" className="button button--secondary" onClick={onClose}>
            Abbrechen
          </button>
          <button
            type="button"
            className="button button--primary"
            disabled={!ready}
            onClick={() => void runImport()}
          >
            {busy ? "Importieren…" : `${countOf(rowCount, "Mitglied", "Mitglieder")} importieren`}
          </button>
        </div>
      </div>
    </Modal>
  );
}
