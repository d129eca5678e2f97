// The member import's one request: all rows to the server function, which writes all of
// them or none.
import type { BackendClient } from "../../backend/client";
import { translateBackendError } from "../../backend/errors";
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
  try {
    const response = await client.rpc("import_members", {
      p_organization_id: organizationId,
      p_rows: toWire(rows),
      p_new_categories: [...newCategories],
    });
    if (response.error) return { ok: false, message: translateBackendError(response.error) };
    const answer = response.data as ImportResponse | null;
    if (!answer) return { ok: false, message: translateBackendError(null) };
    if (answer.errors.length > 0) return { ok: false, problems: answer.errors };
    return { ok: true, added: answer.added, skipped: answer.skipped };
  } catch (error) {
    return { ok: false, message: translateBackendError(error) };
  }
}
