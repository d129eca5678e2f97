import { useCallback, useState, type FormEvent } from "react";
import { useBackend } from "../backend/backend-context";
import { useOrganization } from "../backend/organization-state";
import type { Failure } from "../backend/result";
import { useLatestRequest } from "../backend/use-latest-request";
import { ConfirmDialog } from "../kit/ConfirmDialog";
import { ErrorBanner } from "../kit/ErrorBanner";
import { ErrorMessage } from "../kit/FormMessages";
import { SaveCancelButtons } from "../kit/SaveCancelButtons";
import { createCategory, deleteCategory, loadCategories, updateCategory } from "./categories-api";
import {
  DEFAULT_CATEGORY_COLOR,
  formatWeight,
  invalidCategoryFields,
  VOTING_RIGHTS,
  weightToWrite,
} from "./category-rules";
import {
  categoryFieldOf,
  CategoryFieldsEditor,
  type CategoryDraft,
  type CategoryField,
} from "./CategoryFieldsEditor";
import { EditCategoryDialog } from "./EditCategoryDialog";
import type { CategoryFields, CategoryRow } from "./member-types";
import "./members.css";

const NEW_CATEGORY: CategoryDraft = {
  name: "",
  voting_right_type: "full",
  weight: "1",
  color: DEFAULT_CATEGORY_COLOR,
};

const NO_CATEGORIES: CategoryRow[] = [];

function fieldsToWrite(draft: CategoryDraft, weightingOn: boolean): CategoryFields {
  return {
    name: draft.name,
    voting_right_type: draft.voting_right_type,
    voting_weight: weightToWrite(weightingOn, draft.voting_right_type, Number(draft.weight)),
    color: draft.color,
  };
}

export function CategoriesScreen() {
  const client = useBackend();
  const { organization } = useOrganization();
  const organizationId = organization?.id ?? null;

  const request = useLatestRequest(
    organizationId,
    useCallback((id: string) => loadCategories(client, id), [client]),
  );
  const categories = request.data ?? NO_CATEGORIES;
  const loaded = request.data !== null;
  const { reload } = request;
  const [weightingOn, setWeightingOn] = useState(false);

  const [formOpen, setFormOpen] = useState(false);
  const [draft, setDraft] = useState<CategoryDraft>(NEW_CATEGORY);
  const [invalid, setInvalid] = useState<ReadonlySet<CategoryField>>(new Set());
  const [saving, setSaving] = useState(false);
  const [formError, setFormError] = useState<string | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);

  const [editing, setEditing] = useState<CategoryRow | null>(null);
  const [deleting, setDeleting] = useState<CategoryRow | null>(null);

  const saveNew = async (event: FormEvent) => {
    event.preventDefault();
    if (!organizationId) return;
    const wrong = invalidCategoryFields(draft, weightingOn);
    setInvalid(wrong);
    if (wrong.size > 0) return;
    setFormError(null);
    setSaving(true);
    const created = await createCategory(client, organizationId, fieldsToWrite(draft, weightingOn));
    if (!created.ok) {
      setFormError(`Fehler: ${created.message}`);
      const field = categoryFieldOf(created.field);
      if (field) setInvalid(new Set([field]));
      setSaving(false);
      return;
    }
    setDraft(NEW_CATEGORY);
    setFormOpen(false);
    setSaving(false);
    reload();
  };

  /** Null when saved (the dialog then closes); a refusal keeps it open with its values. */
  const saveEdit = async (
    category: CategoryRow,
    edited: CategoryDraft,
  ): Promise<Failure | null> => {
    const saved = await updateCategory(client, category.id, fieldsToWrite(edited, weightingOn));
    if (!saved.ok) return saved;
    setEditing(null);
    reload();
    return null;
  };

  const confirmDelete = async (category: CategoryRow) => {
    setDeleting(null);
    const deleted = await deleteCategory(client, category.id);
    setActionError(deleted.ok ? null : deleted.message);
    reload();
  };

  return (
    <section className="categories-screen">
      <header className="page-header">
        <div>
          <h1 className="page-title">Mitgliederkategorien</h1>
          <p className="page-subtitle">Definiere Kategorien, Stimmrecht und Farben</p>
        </div>
        <div className="page-header__actions">
          <label className="checkbox switch">
            <input
              type="checkbox"
              checked={weightingOn}
              onChange={(event) => setWeightingOn(event.target.checked)}
            />
            Stimmgewichtung aktivieren
          </label>
          <button
            type="button"
            className="button button--primary"
            onClick={() => setFormOpen((open) => !open)}
          >
            + Neue Kategorie
          </button>
        </div>
      </header>

      {formOpen && (
        <form
          className="card panel categories-form"
          noValidate
          onSubmit={(event) => void saveNew(event)}
          aria-label="Neue Kategorie"
        >
          <h2 className="card__title">Neue Kategorie</h2>
          <ErrorMessage text={formError} />
          <CategoryFieldsEditor
            idPrefix="new-category"
            draft={draft}
            weightingOn={weightingOn}
            invalid={invalid}
            creating
            onChange={(next) => {
              setInvalid(
                (marked) => new Set([...marked].filter((field) => next[field] === draft[field])),
              );
              setDraft(next);
            }}
          />
          <div className="form-actions">
            <SaveCancelButtons
              saving={saving}
              onCancel={() => {
                setFormOpen(false);
                setFormError(null);
              }}
            />
          </div>
        </form>
      )}

      <ErrorBanner message={request.failure?.message ?? null} onRetry={reload} />
      <ErrorBanner message={actionError} />

      {!loaded ? (
        request.failure ? null : (
          <div className="empty-state">Laden...</div>
        )
      ) : categories.length === 0 ? (
        <div className="empty-state">Noch keine Kategorien angelegt.</div>
      ) : (
        <div className="data-table-frame">
          <table className="data-table">
            <thead>
              <tr>
                <th>Kategorie</th>
                <th>Stimmrecht</th>
                {weightingOn && <th>Gewicht</th>}
                <th className="align-right">Aktionen</th>
              </tr>
            </thead>
            <tbody>
              {categories.map((category) => {
                const right = VOTING_RIGHTS[category.voting_right_type] ?? VOTING_RIGHTS.none;
                return (
                  <tr key={category.id}>
                    <td>
                      <span className="with-dot">
                        <span className="color-dot" style={{ background: category.color }} />
                        <span>{category.name}</span>
                      </span>
                    </td>
                    <td>
                      <span
                        className="pill"
                        style={{ color: right.color, background: right.background }}
                      >
                        {right.label}
                      </span>
                    </td>
                    {weightingOn && (
                      <td>
                        {category.voting_right_type === "none" ? (
                          <span className="dash">–</span>
                        ) : (
                          formatWeight(category.voting_weight)
                        )}
                      </td>
                    )}
                    <td className="align-right">
                      <span className="row-actions">
                        <button
                          type="button"
                          className="link-button"
                          onClick={() => setEditing(category)}
                        >
                          ✏️ Bearbeiten
                        </button>
                        <button
                          type="button"
                          className="link-button link-button--danger"
                          onClick={() => setDeleting(category)}
                        >
                          Löschen
                        </button>
                      </span>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}

      {editing && (
        <EditCategoryDialog
          category={editing}
          weightingOn={weightingOn}
          onSave={(edited) => saveEdit(editing, edited)}
          onClose={() => setEditing(null)}
        />
      )}

      {deleting && (
        <ConfirmDialog
          title="Kategorie löschen"
          message={`Möchtest du die Kategorie "${deleting.name}" wirklich löschen? Mitglieder dieser Kategorie verlieren ihre Zuordnung.`}
          confirmLabel="Löschen"
          danger
          onConfirm={() => void confirmDelete(deleting)}
          onCancel={() => setDeleting(null)}
        />
      )}
    </section>
  );
}
