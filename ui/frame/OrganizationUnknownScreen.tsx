import { useState } from "react";
import { translateBackendError } from "../backend/errors";
import { useOrganization } from "../backend/organization-state";
import { useSession } from "../backend/session-state";
import { ErrorBanner } from "../kit/ErrorBanner";

/**
 * Shown instead of onboarding when the signed-in user's organization could not be read:
 * the user may well have one, and onboarding would create a second.
 */
export function OrganizationUnknownScreen({ message }: { message: string }) {
  const { retryOrganization } = useOrganization();
  const { signOut } = useSession();
  const [retrying, setRetrying] = useState(false);

  const retry = async () => {
    setRetrying(true);
    await retryOrganization();
    setRetrying(false);
  };

  return (
    <div className="organization-unknown">
      <div className="organization-unknown__box">
        <h1 className="organization-unknown__title">Organisation konnte nicht geladen werden</h1>
        {retrying ? (
          <p className="organization-unknown__progress" role="status">
            Laden...
          </p>
        ) : (
          <ErrorBanner message={translateBackendError({ message })} onRetry={() => void retry()} />
        )}
        <button type="button" className="button button--secondary" onClick={() => void signOut()}>
          Abmelden
        </button>
      </div>
    </div>
  );
}
