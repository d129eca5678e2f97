import type { CSSProperties } from "react";
import { useLocation, useNavigate } from "react-router-dom";
import { useOrganization } from "../backend/organization-state";
import { useSession } from "../backend/session-state";
import { DemoBadge } from "./DemoBadge";
import { NAVIGATION_ITEMS } from "./navigation";
import { usePendingCount } from "./usePendingCount";

export function PendingBadge({ count }: { count: number }) {
  return count > 0 ? (
    <span className="pending-badge" data-testid="pending-badge">
      {count}
    </span>
  ) : null;
}

export function Sidebar() {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const { user, signOut } = useSession();
  const { organization, accentColor } = useOrganization();
  const pending = usePendingCount(organization?.id ?? null);

  return (
    <nav
      className="sidebar"
      style={{ "--accent": accentColor } as CSSProperties}
      aria-label="Navigation"
    >
      <ul className="sidebar__items">
        {NAVIGATION_ITEMS.map((item) => {
          const active = pathname === item.route;
          return (
            <li key={item.route}>
              <button
                type="button"
                className={active ? "sidebar__item sidebar__item--active" : "sidebar__item"}
                aria-current={active ? "page" : undefined}
                onClick={() => void navigate(item.route)}
              >
                <span className="sidebar__icon" aria-hidden="true">
                  {item.icon}
                </span>
                <span className="sidebar__label">{item.label}</span>
                {item.pendingBadge && <PendingBadge count={pending} />}
              </button>
            </li>
          );
        })}
      </ul>
      <div className="sidebar__footer">
        <DemoBadge organizationId={organization?.id ?? null} />
        <div className="sidebar__email" title={user?.email ?? ""}>
          {user?.email ?? ""}
        </div>
        <button type="button" className="sidebar__sign-out" onClick={() => void signOut()}>
          Abmelden
        </button>
      </div>
    </nav>
  );
}
