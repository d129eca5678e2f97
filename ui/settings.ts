// Build-time settings (VITE_… variables); the only place the UI reads them. The backend's
// address is no build setting: the host hands it over at run time (see host.ts).
import { REPORT_FONT_CSS_PATH } from "./build/report-font-defaults";

const env = import.meta.env;

export const settings = {
  /** The printed report's font stylesheet; by default the fonts bundled with the program. */
  reportFontCss: (env.VITE_REPORT_FONT_CSS as string | undefined) || `/${REPORT_FONT_CSS_PATH}`,
} as const;
