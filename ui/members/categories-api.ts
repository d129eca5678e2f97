// Requests of the categories screen, each answering with a `Result`.
import type { BackendClient } from "../backend/client";
import { nothing, rows, settle } from "../backend/result";
import type { CategoryFields, CategoryRow } from "./member-types";

const SAVE_FALLBACK = "Die Kategorie konnte nicht gespeichert werden.";

export function loadCategories(client: BackendClient, organizationId: string) {
  return settle(
    client
      .from("member_categories")
      .select("*")
      .eq("organization_id", organizationId)
      .order("name", { ascending: true }),
    (answer): CategoryRow[] => rows(answer),
    "Fehler beim Laden der Kategorien.",
  );
}

export function createCategory(
  client: BackendClient,
  organizationId: string,
  fields: CategoryFields,
) {
  return settle(
    client.from("member_categories").insert({ organization_id: organizationId, ...fields }),
    nothing,
    SAVE_FALLBACK,
  );
}

export function updateCategory(client: BackendClient, categoryId: string, fields: CategoryFields) {
  return settle(
    client.from("member_categories").update(fields).eq("id", categoryId),
    nothing,
    SAVE_FALLBACK,
  );
}

/** Members of the category keep their row with no category (backend rule). */
export function deleteCategory(client: BackendClient, categoryId: string) {
  return settle(
    client.from("member_categories").delete().eq("id", categoryId),
    nothing,
    "Die Kategorie konnte nicht gelöscht werden.",
  );
}
