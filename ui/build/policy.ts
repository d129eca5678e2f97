// Derives the window's content policy and the host's allowed connections from the build settings.

export interface PolicyInputs {
  backendUrl: string;
  reportFontCssUrl?: string;
  /** Where a remote font service keeps its font files, when not beside its stylesheet. */
  reportFontFilesUrl?: string;
}

export interface HostPolicy {
  connectSrc: string[];
}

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

/** The backend's http(s) origin and the matching ws(s) origin for realtime. */
export function backendOrigins(backendUrl: string): [string, string] {
  const url = originOf(backendUrl, "VITE_BACKEND_URL");
  const ws = (url.protocol === "https:" ? "wss://" : "ws://") + url.host;
  return [url.origin, ws];
}

/** The origin of a remote report font stylesheet, or null when it is served locally. */
export function fontOrigin(reportFontCssUrl: string | undefined): string | null {
  if (!reportFontCssUrl || !/^https?:\/\//i.test(reportFontCssUrl)) return null;
  return originOf(reportFontCssUrl, "VITE_REPORT_FONT_CSS").origin;
}

export function contentSecurityPolicy({ backendUrl, reportFontCssUrl, reportFontFilesUrl }: PolicyInputs): string {
  const [http, ws] = backendOrigins(backendUrl);
  const font = fontOrigin(reportFontCssUrl);
  const extra = font ? ` ${font}` : "";
  const files = fontOrigin(reportFontFilesUrl);
  const fileExtra = files && files !== font ? ` ${files}` : "";
  return [
    "default-src 'self'",
    `connect-src 'self' ${http} ${ws}`,
    "script-src 'self' 'unsafe-inline'",
    `style-src 'self' 'unsafe-inline'${extra}`,
    `font-src 'self'${extra}${fileExtra}`,
    // the printed report carries its wordmark as an inline picture
    "img-src 'self' data:",
    // nothing may redirect the app's relative addresses or send a form elsewhere
    "base-uri 'none'",
    "form-action 'none'",
  ].join("; ");
}

export function hostPolicy(backendUrl: string): HostPolicy {
  return { connectSrc: backendOrigins(backendUrl) };
}
