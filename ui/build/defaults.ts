/** The local backend's address; a build without VITE_BACKEND_URL talks to it. */
export const DEFAULT_BACKEND_URL = "http://127.0.0.1:54321";
