// Requests of the categories screen. Saves answer with the backend's message on failure.
import type { BackendClient } from "../backend/client";
import type { CategoryFields, CategoryRow } from "./member-types";

export async function loadCategories(
  client: BackendClient,
  organizationId: string,
): Promise<CategoryRow[]> {
  const { data, error } = await client
    .from("member_categories")
    .select("*")
    .eq("organization_id", organizationId)
    .order("name", { ascending: true });
  return error || !data ? [] : (data as CategoryRow[]);
}

export async function createCategory(
  client: BackendClient,
  organizationId: string,
  fields: CategoryFields,
): Promise<{ error: string | null }> {
  const { error } = await client
    .from("member_categories")
    .insert({ organization_id: organizationId, ...fields });
  return { error: error ? error.message : null };
}

export async function updateCategory(
  client: BackendClient,
  categoryId: string,
  fields: CategoryFields,
): Promise<{ error: string | null }> {
  const { error } = await client.from("member_categories").update(fields).eq("id", categoryId);
  return { error: error ? error.message : null };
}

/** Members of the category keep their row with no category (backend rule). */
export async function deleteCategory(client: BackendClient, categoryId: string): Promise<void> {
  await client.from("member_categories").delete().eq("id", categoryId);
}
