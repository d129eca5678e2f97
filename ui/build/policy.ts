// Derives the entry document's content policy from the build settings. The build names no
// backend: the host narrows connect-src to the one backend of the connection setting with the
// policy it sends along with each file, and both policies apply.

export interface PolicyInputs {
  reportFontCssUrl?: string;
  /** Where a remote font service keeps its font files, when not beside its stylesheet. */
  reportFontFilesUrl?: string;
}

/** Servers are reached over https only; plain http stays on this computer. */
export const BACKEND_SOURCES = [
  "https:",
  "wss:",
  "http://127.0.0.1:*",
  "ws://127.0.0.1:*",
  "http://localhost:*",
  "ws://localhost:*",
  "http://[::1]:*",
  "ws://[::1]:*",
];

function originOf(url: string, what: string): URL {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    throw new Error(`${what} is not an absolute URL: ${url}`);
  }
  if (parsed.protocol !== "http:" && parsed.protocol !== "https:") {
    throw new Error(`${what} must use http or https: ${url}`);
  }
  return parsed;
}

/** The origin of a remote report font stylesheet, or null when it is served locally. */
export function fontOrigin(reportFontCssUrl: string | undefined): string | null {
  if (!reportFontCssUrl || !/^https?:\/\//i.test(reportFontCssUrl)) return null;
  return originOf(reportFontCssUrl, "VITE_REPORT_FONT_CSS").origin;
}

export function contentSecurityPolicy({ reportFontCssUrl, reportFontFilesUrl }: PolicyInputs): string {
  const font = fontOrigin(reportFontCssUrl);
  const extra = font ? ` ${font}` : "";
  const files = fontOrigin(reportFontFilesUrl);
  const fileExtra = files && files !== font ? ` ${files}` : "";
  return [
    "default-src 'self'",
    `connect-src 'self' ${BACKEND_SOURCES.join(" ")}`,
    "script-src 'self' 'unsafe-inline'",
    // the workbook reader unpacks a large sheet in a worker it starts from a blob of its own
    "worker-src 'self' blob:",
    `style-src 'self' 'unsafe-inline'${extra}`,
    `font-src 'self'${extra}${fileExtra}`,
    // the printed report carries its wordmark as an inline picture
    "img-src 'self' data:",
    // nothing may redirect the app's relative addresses or send a form elsewhere
    "base-uri 'none'",
    "form-action 'none'",
  ].join("; ");
}
