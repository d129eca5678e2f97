import { useDemoInfo } from "../shared/demo-info";
import "./demo-badge.css";

/** Marks the office of the organization a demo start created, so nobody mistakes it for a real register. */
export function DemoBadge({ organizationId }: { organizationId: string | null }) {
  const demo = useDemoInfo();
  if (!organizationId || demo?.access?.organizationId !== organizationId) return null;
  return (
    <div className="demo-badge" data-testid="demo-badge" title="Mit --seed-demo angelegt">
      Demo-Verein
    </div>
  );
}
