// Build-time settings (VITE_… variables); the only place the UI reads them.
import { DEFAULT_BACKEND_URL } from "./build/defaults";
import { REPORT_FONT_CSS_PATH } from "./build/report-font-defaults";

const env = import.meta.env;

export const settings = {
  backendUrl: (env.VITE_BACKEND_URL as string | undefined) || DEFAULT_BACKEND_URL,
  /** Empty when the build was made without a key: the UI still starts, backend calls fail. */
  publishableKey: (env.VITE_PUBLISHABLE_KEY as string | undefined) ?? "",
  /** The printed report's font stylesheet; by default the fonts bundled with the program. */
  reportFontCss: (env.VITE_REPORT_FONT_CSS as string | undefined) || `/${REPORT_FONT_CSS_PATH}`,
} as const;
