import { describe, expect, it } from "vitest";
import { contentSecurityPolicy, fontOrigin } from "./policy";

const CONNECT =
  "connect-src 'self' https: wss: http://127.0.0.1:* ws://127.0.0.1:* http://localhost:* " +
  "ws://localhost:* http://[::1]:* ws://[::1]:*";

describe("content security policy", () => {
  it("names no backend: servers over https, plain http only on this computer", () => {
    expect(contentSecurityPolicy({})).toBe(
      `default-src 'self'; ${CONNECT}; ` +
        "script-src 'self' 'unsafe-inline'; worker-src 'self' blob:; style-src 'self' 'unsafe-inline'; font-src 'self'; img-src 'self' data:; " +
        "base-uri 'none'; form-action 'none'",
    );
  });

  it("adds a remote report font host to styles and fonts only", () => {
    const csp = contentSecurityPolicy({ reportFontCssUrl: "https://fonts.example.com/css2?family=Inter" });
    expect(csp).toContain("style-src 'self' 'unsafe-inline' https://fonts.example.com;");
    expect(csp).toContain("font-src 'self' https://fonts.example.com;");
    expect(csp).toContain(`${CONNECT};`);
  });

  it("allows a font service's separate file host for fonts only", () => {
    const csp = contentSecurityPolicy({
      reportFontCssUrl: "https://css.fonts.example.com/css2?family=Syne",
      reportFontFilesUrl: "https://files.fonts.example.com",
    });
    expect(csp).toContain("style-src 'self' 'unsafe-inline' https://css.fonts.example.com;");
    expect(csp).toContain("font-src 'self' https://css.fonts.example.com https://files.fonts.example.com;");
  });

  it.each([undefined, "", "/fonts/report.css", "fonts/report.css"])("keeps a local font stylesheet (%j) on self", (url) => {
    expect(fontOrigin(url)).toBeNull();
  });
});
