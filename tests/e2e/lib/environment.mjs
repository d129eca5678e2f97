// What the runner set up for the journeys, handed over through the environment.

export const environment = {
  baseURL: process.env.E2E_BASE_URL,
  backendUrl: process.env.E2E_BACKEND_URL,
  publishableKey: process.env.E2E_PUBLISHABLE_KEY,
  dataDir: process.env.E2E_BACKEND_DATADIR,
  backendPort: Number(process.env.E2E_BACKEND_PORT),
  /** Why the backend journeys cannot run, or null when the local backend is up. */
  backendMissing: process.env.E2E_BACKEND_MISSING || null,
};

if (!environment.baseURL) {
  throw new Error("E2E_BASE_URL fehlt: die Journeys laufen über tests/e2e/run.mjs");
}
