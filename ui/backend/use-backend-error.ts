import { useCallback, useState } from "react";
import { translateBackendError } from "./errors";

/** A screen's current error message for its error banner. */
export function useBackendError() {
  const [error, setError] = useState<string | null>(null);
  const clearError = useCallback(() => setError(null), []);
  const handleError = useCallback((failure: unknown, fallback?: string) => {
    setError(translateBackendError(failure, fallback));
  }, []);
  return { error, setError, clearError, handleError };
}
