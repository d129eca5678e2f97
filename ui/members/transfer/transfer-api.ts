// The member import's one request: all rows to the server function, which writes all of
// them or none.
import type { BackendClient } from "../../backend/client";
import { settle } from "../../backend/result";
import type { ImportField } from "./column-mapping";
import { toWire, type ImportRow } from "./import-rows";

export interface ServerRowProblem {
  line: number;
  column: ImportField;
  message: string;
  category?: string;
}

export type ImportAnswer =
  | { ok: true; added: number; skipped: number }
  | { ok: false; problems: ServerRowProblem[] }
  | { ok: false; message: string };

const IMPORT_FALLBACK = "Die Mitglieder konnten nicht importiert werden.";

interface ImportResponse {
  added: number;
  skipped: number;
  errors: ServerRowProblem[];
}

export async function importMembers(
  client: BackendClient,
  organizationId: string,
  rows: readonly ImportRow[],
  newCategories: readonly string[],
): Promise<ImportAnswer> {
  const result = await settle(
    client.rpc("import_members", {
      p_organization_id: organizationId,
      p_rows: toWire(rows),
      p_new_categories: [...newCategories],
    }),
    (answer) => answer.data as ImportResponse | null,
    IMPORT_FALLBACK,
  );
  if (!result.ok) return { ok: false, message: result.message };
  if (!result.data) return { ok: false, message: IMPORT_FALLBACK };
  if (result.data.errors.length > 0) return { ok: false, problems: result.data.errors };
  return { ok: true, added: result.data.added, skipped: result.data.skipped };
}
