/** Where the bundled report font stylesheet lands in the build; the default of VITE_REPORT_FONT_CSS. */
export const REPORT_FONT_CSS_PATH = "report-fonts/fonts.css";
