import { useCallback, useEffect, useRef, useState } from "react";
import { Link } from "react-router-dom";
import type { Organization } from "../../backend/organization";
import { useOrganization } from "../../backend/organization-state";
import { useSession } from "../../backend/session-state";
import { backendConnection, hasNativeHost } from "../../host";
import { AboutTessaro } from "./AboutTessaro";
import { BackupSection } from "./BackupSection";
import { CheckinLeadSection } from "./CheckinLeadSection";
import { ColleaguesSection } from "./ColleaguesSection";
import { isBoard } from "./colleague-rules";
import { ColorSection } from "./ColorSection";
import { DangerZone } from "./DangerZone";
import { EmailSection } from "./EmailSection";
import { OrganizationSection } from "./OrganizationSection";
import { PasswordSection } from "./PasswordSection";
import { formOf, initialColor, suggestedColor, type OrganizationForm } from "./settings-rules";
import "./settings.css";

/** True when `next` is `previous` with only the theme colour set to `color`, as a colour save leaves it. */
function onlyColorChanged(
  previous: Organization | null,
  next: Organization,
  color: string | null,
): boolean {
  if (previous === null || color === null || next.theme_color !== color) return false;
  return JSON.stringify({ ...previous, theme_color: color }) === JSON.stringify(next);
}

function sameOrganizationData(previous: Organization | null, next: Organization): boolean {
  return previous !== null && JSON.stringify(previous) === JSON.stringify(next);
}

export function SettingsPage() {
  const { organization, role, loadOrganization, setThemeColor } = useOrganization();
  const { user } = useSession();
  const [form, setForm] = useState<OrganizationForm | null>(null);
  const [color, setColor] = useState("#2563EB");
  const filledFrom = useRef<Organization | null>(null);
  const savedColor = useRef<string | null>(null);

  // Fill every field whenever the organization is loaded anew with other data, but not
  // when only the colour this screen just saved was put into the organization state, and
  // not when a session notification (a password or e-mail change, a token renewal) merely
  // read the same organization again: that would wipe what the user is still editing.
  useEffect(() => {
    if (!organization || organization === filledFrom.current) return;
    const skip =
      sameOrganizationData(filledFrom.current, organization) ||
      onlyColorChanged(filledFrom.current, organization, savedColor.current);
    filledFrom.current = organization;
    savedColor.current = null;
    if (skip) return;
    const filled = formOf(organization);
    setForm(filled);
    setColor(initialColor(organization, filled));
  }, [organization]);

  const changeForm = useCallback(
    (next: OrganizationForm) => {
      if (form && (form.industry !== next.industry || form.party !== next.party)) {
        const suggestion = suggestedColor(next);
        if (suggestion) setColor(suggestion);
      }
      setForm(next);
    },
    [form],
  );

  const colorSaved = useCallback(
    (saved: string) => {
      savedColor.current = saved;
      setThemeColor(saved);
    },
    [setThemeColor],
  );

  const reload = useCallback(async () => {
    if (user) await loadOrganization(user.id);
  }, [user, loadOrganization]);

  if (!organization || !form) return null;
  const suggestion = suggestedColor(form);
  return (
    <div className="settings">
      <header className="settings__header">
        <h1 className="page-title">Einstellungen</h1>
        <p className="page-subtitle">{organization.name}</p>
      </header>
      {isBoard(role) ? (
        <>
          <ColorSection
            organizationId={organization.id}
            color={color}
            suggestedFor={suggestion ? form.party : null}
            onChoose={setColor}
            onSaved={colorSaved}
          />
          <OrganizationSection
            organizationId={organization.id}
            form={form}
            onChange={changeForm}
            onSaved={reload}
          />
          <CheckinLeadSection organizationId={organization.id} />
          {user && <ColleaguesSection organizationId={organization.id} currentUserId={user.id} />}
        </>
      ) : (
        <p className="settings-hint" data-testid="office-settings-note">
          Du arbeitest in der Rolle „Büro“. Die Einstellungen der Organisation und die Kolleginnen
          und Kollegen verwaltet der Vorstand.
        </p>
      )}
      <PasswordSection />
      <EmailSection currentEmail={user?.email ?? ""} />
      {isBoard(role) && (
        <>
          {/* Only the program's own window can back up; a plain browser has no host. */}
          {hasNativeHost() && <BackupSection mode={backendConnection().mode} />}
          <DangerZone organizationId={organization.id} organizationName={organization.name} />
        </>
      )}
      <Link to="/connection">Verbindung zur Datenbank ändern</Link>
      <AboutTessaro />
    </div>
  );
}
