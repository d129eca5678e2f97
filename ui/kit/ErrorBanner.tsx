/** A screen's current backend error, with an optional retry. */
export function ErrorBanner({
  message,
  onRetry,
}: {
  message: string | null;
  onRetry?: () => void;
}) {
  if (!message) return null;
  return (
    <div className="error-banner" role="alert">
      <span aria-hidden="true">⚠️</span>
      <span className="error-banner__message">{message}</span>
      {onRetry && (
        <button type="button" className="error-banner__retry" onClick={onRetry}>
          🔄 Erneut versuchen
        </button>
      )}
    </div>
  );
}
