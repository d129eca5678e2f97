// The maker's branding on the printed report. The wordmark travels inside the program
// so the report needs nothing from the internet.
import wordmark from "./wordmark.jpg?inline";
import type { ReportBranding } from "./report-html";

export const MAKER_BRANDING: ReportBranding = {
  logoDataUrl: wordmark,
  logoAlt: "Tessaro Labs",
  brandLine: ["Tessaro Labs", "Leipzig", "tessaro.example"].join(" · "),
};
